/*
 * Checks that keys typed ahead survive a program that empties the BIOS buffer after each read,
 * since the feeder hands over one key per request.
 */
#include <gtest/gtest.h>

#include <deque>

#include "platform/pc/bda.h"
#include "platform/pc/bios.h"
#include "platform/pc/keyboard.h"

namespace pc {
namespace {

std::deque<uint8_t> typed;

void Typist() {
  if (typed.empty()) return;
  StoreKeystroke(typed.front(), 0);
  typed.pop_front();
}

uint8_t ReadKeyChar() {
  Regs r;
  r.ax = 0x0000;
  Intr(0x16, r);
  return r.al();
}

TEST(KeyboardFeeder, AFlushAfterEachKeyDropsNothingTypedAhead) {
  Machine machine;
  MachineScope scope(machine);
  InstallBios(machine);
  SetKeyboardFeeder(Typist);
  typed = {'a', 'b', 'c'};
  std::string got;
  for (int i = 0; i < 3; ++i) {
    got += char(ReadKeyChar());
    // The kit drops local type-ahead after every key it reads.
    InterruptGuard guard;
    // Head equal to tail means empty; 'b' and 'c' are still in typed, out of the flush's reach.
    bda::SetWord(bda::kKbdHead, bda::Word(bda::kKbdTail));
  }
  EXPECT_EQ(got, "abc");
  Regs r;
  r.ax = 0x0100;
  Intr(0x16, r);
  EXPECT_TRUE(r.zero());  // nothing left
  // The feeder pointer is global and would outlast this test.
  SetKeyboardFeeder(nullptr);
}

}  // namespace
}  // namespace pc

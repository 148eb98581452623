/*
 * Exercises the BIOS type-ahead buffer from both ends: StoreKeystroke puts keys in at the tail and
 * int 16h takes them out at the head. The tests cover the ring's limits, the two forms in which a
 * key is returned, and the shift flags.
 */
#include "platform/pc/keyboard.h"

#include <gtest/gtest.h>

#include "platform/pc/bda.h"
#include "platform/pc/bios.h"

namespace pc {
namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  KeyboardTest() : machine_(std::make_unique<ManualClock>(0)), scope_(machine_) {
    InstallBios(machine_);
  }

  Regs Int16(uint16_t ax) {
    Regs r;
    r.ax = ax;
    Intr(0x16, r);
    return r;
  }

  Machine machine_;
  MachineScope scope_;
};

// One of the 16 words stays free so that a full ring differs from an empty one. Fifteen keys move
// the head 30 bytes round a 32-byte ring, so it goes from 0x1E to 0x3C, 0x3A and 0x38.
TEST_F(KeyboardTest, BufferHoldsFifteenKeysAndWraps) {
  for (int round = 0; round < 3; ++round) {  // the head and tail go round the ring
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(StoreKeystroke(uint8_t('a' + i), uint8_t(i)));
    EXPECT_FALSE(StoreKeystroke('x', 0)) << "a 16th key fits no more";
    for (int i = 0; i < 15; ++i) {
      Regs peek = Int16(0x0100);
      ASSERT_FALSE(peek.zero());
      EXPECT_EQ(peek.ax, (i << 8) | ('a' + i));
      EXPECT_EQ(Int16(0x0000).ax, (i << 8) | ('a' + i));
    }
    EXPECT_TRUE(Int16(0x0100).zero());
    EXPECT_TRUE(KeyboardBufferEmpty());
  }
  uint16_t head = bda::Word(bda::kKbdHead);
  EXPECT_GE(head, 0x1E);
  EXPECT_LT(head, 0x3E);
}

TEST_F(KeyboardTest, CompatibleServicesTranslateOrSkipEnhancedKeys) {
  StoreKeystroke(0, 0x85);     // F11: skipped by 00h/01h
  StoreKeystroke(0xE0, 0x48);  // grey Up
  StoreKeystroke('\r', 0xE0);  // keypad Enter
  StoreKeystroke(0xF0, 0x1A);  // Alt-[ fill-in: skipped
  // Even this check changes the buffer: it drops F11 to reach the grey Up behind it.
  EXPECT_EQ(Int16(0x0100).ax, 0x4800);
  EXPECT_EQ(Int16(0x0000).ax, 0x4800);
  EXPECT_EQ(Int16(0x0000).ax, 0x1C0D);
  EXPECT_TRUE(Int16(0x0100).zero());

  StoreKeystroke(0, 0x85);
  StoreKeystroke(0xE0, 0x48);
  StoreKeystroke(0xF0, 0x1A);
  EXPECT_EQ(Int16(0x1000).ax, 0x8500);
  EXPECT_EQ(Int16(0x1100).ax, 0x48E0);
  EXPECT_EQ(Int16(0x1000).ax, 0x48E0);
  EXPECT_EQ(Int16(0x1000).ax, 0x1A00);
}

TEST_F(KeyboardTest, ShiftFlagsKeepTheLocks) {
  bda::SetByte(bda::kShiftFlags, bda::kNumLock | bda::kAlt);
  SetShiftFlags(bda::kLeftShift | bda::kCtrl);
  EXPECT_EQ(Int16(0x0200).al(), bda::kNumLock | bda::kLeftShift | bda::kCtrl);
  Regs ext = Int16(0x1200);
  // Bit 1 being clear also shows that the old Alt is gone.
  EXPECT_EQ(ext.ah() & 0x03, 0x01);  // left Ctrl held
}

}  // namespace
}  // namespace pc

/*
 * Runs the Door screen operations on a remote call and compares the bytes recorded for the caller
 * with the exact escape sequences expected. The table test repeats its cases with ansi on and off;
 * the other two check what a call leaves behind on the local side, namely the text attribute and
 * the cursor.
 */
#include "doorkit/io/screen_control.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "doorkit/io/door_test_rig.h"

namespace {

using door_test::Printable;

// The door on a remote call whose fake driver records what is sent; the local side is the
// console of a virtual PC.
class ScreenControlTest : public door_test::DoorRig {
 protected:
  ScreenControlTest() { GoRemote(); }
  void ClearSent() { line_.sent.clear(); }
};

TEST_F(ScreenControlTest, SendsItsSequencesToBothSides) {
  struct Case {
    const char* name;
    std::function<void()> action;
    std::string withAnsi, withoutAnsi;
  };
  // Only the colour cases fall silent without ansi. PC and ANSI number colours differently: 9 is
  // bright (8) plus PC blue (1), sent as 1 and 34, while 130 is blink (128) plus green (2), sent
  // as 5 and 32.
  const Case cases[] = {
      {"foreground", [] { DoorSetForeground(9); }, "\x1B[0;1;34m", ""},
      {"blinking", [] { DoorSetForeground(130); }, "\x1B[5;32m", ""},
      {"background", [] { DoorSetBackground(4); }, "\x1B[41m", ""},
      {"colours", [] { DoorSetColours(14, 1); }, "\x1B[0;1;33m\x1B[44m", ""},
      {"clear", [] { DoorClearScreen(); }, "\x1B[2J\x1B[H", "\x1B[2J\x1B[H"},
      {"goto", [] { DoorGotoXY(5, 12); }, "\x1B[12;5H", "\x1B[12;5H"},
      {"goto far", [] { DoorGotoXY(80, 25); }, "\x1B[25;80H", "\x1B[25;80H"},
      {"save", [] { DoorSaveCursor(); }, "\x1B[s", "\x1B[s"},
      {"restore", [] { DoorRestoreCursor(); }, "\x1B[u", "\x1B[u"},
  };
  for (bool ansi : {true, false}) {
    doorState.ansi = ansi;
    for (const Case& c : cases) {
      ClearSent();
      c.action();
      EXPECT_EQ(Printable(Sent()), Printable(ansi ? c.withAnsi : c.withoutAnsi))
          << c.name << (ansi ? " with ansi" : " without ansi");
    }
  }
}

TEST_F(ScreenControlTest, ColoursGoThroughPipeCodesEvenWhenTheyAreOff) {
  doorState.ansi = true;
  doorState.pipeCodes = false;
  DoorSetColours(15, 4);
  EXPECT_EQ(Printable(Sent()), "<ESC>[0;1;37m<ESC>[41m");
  EXPECT_FALSE(doorState.pipeCodes);
  // Background 4 in the high four bits and foreground 15 in the low four give 4Fh.
  EXPECT_EQ(pc::crt::TextAttr(), 0x4F);
}

TEST_F(ScreenControlTest, LocalCursorFollows) {
  DoorGotoXY(5, 12);
  DoorSaveCursor();
  DoorGotoXY(70, 3);
  EXPECT_EQ(pc::crt::WhereX(), 70);
  EXPECT_EQ(pc::crt::WhereY(), 3);
  DoorRestoreCursor();
  EXPECT_EQ(pc::crt::WhereX(), 5);
  EXPECT_EQ(pc::crt::WhereY(), 12);
}

}  // namespace

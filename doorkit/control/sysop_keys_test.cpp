#include "doorkit/control/sysop_keys.h"

#include <string>

#include "doorkit/control/control_test_rig.h"
#include "doorkit/io/door_io.h"
#include "platform/pc/bda.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/speaker.h"

namespace {

using control_test::ControlRig;
using door_test::Printable;

constexpr uint8_t kInsert = 0xD2, kDelete = 0xD3, kHome = 0xC7, kEnd = 0xCF, kPgUp = 0xC9,
                  kPgDn = 0xD1, kUp = 0xC8, kDown = 0xD0, kRight = 0xCD, kLeft = 0xCB;
constexpr uint8_t kAltC = 0xAE, kAltG = 0xA2, kAltH = 0xA3, kAltJ = 0xA4, kAltL = 0xA6,
                  kAltQ = 0x90, kAltS = 0x9F, kAltZ = 0xAC;
// Scan codes, for keys typed into the script.
constexpr uint8_t kScanAltC = 0x2E, kScanF1 = 0x3B, kScanEsc = 0x01;
const std::string kYellow = "\x1B[0;1;33m", kCyan = "\x1B[0;1;36m";

class SysopKeys : public ControlRig {
 protected:
  SysopKeys() {
    pc::ClearSpeakerLog();
    pc::SetShiftFlags(0);
    Clock().SetIdleStep(1000);  // the machine's clock moves a millisecond per wait
  }
  static pc::ManualClock& Clock() { return static_cast<pc::ManualClock&>(pc::M().Time()); }
  static void HoldShift(bool held) { pc::SetShiftFlags(held ? pc::bda::kLeftShift : 0); }
  static bool Press(uint8_t key) {
    uint8_t k = key;
    return HandleSysopKey(k);
  }
  static bool LastToneIsAClick() {
    const auto& log = pc::SpeakerLog();
    return !log.empty() && log.back().hz == 200 && log.back().endUs - log.back().startUs == 5000 &&
           !pc::SpeakerSounding();
  }
};

TEST_F(SysopKeys, ShiftedKeysAdjustLevelAndTimeWithinTheirLimits) {
  struct Case {
    uint8_t key;
    uint16_t level;
    int16_t time;
    uint16_t levelAfter;
    int16_t timeAfter;
  };
  const Case cases[] = {
      {kPgUp, 100, 30, 105, 30},  {kPgUp, 253, 30, 255, 30}, {kPgUp, 300, 30, 255, 30},
      {kPgDn, 3, 30, 0, 30},      {kPgDn, 300, 30, 0, 30},   {kPgDn, 255, 30, 250, 30},
      {kUp, 10, 998, 10, 999},    {kUp, 10, 999, 10, 999},   {kDown, 10, 0, 10, 0},
      {kRight, 10, 996, 10, 999}, {kLeft, 10, 3, 10, 0},     {kLeft, 10, 30, 10, 25},
  };
  HoldShift(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.key) << std::dec << " at level " << c.level
                                    << ", limit " << c.time);
    doorUser.securityLevel = c.level;
    timeLimit = c.time;
    pc::ClearSpeakerLog();
    EXPECT_TRUE(Press(c.key));
    EXPECT_EQ(uint16_t{doorUser.securityLevel}, c.levelAfter);
    EXPECT_EQ(timeLimit, c.timeAfter);
    EXPECT_TRUE(LastToneIsAClick());
  }
}

TEST_F(SysopKeys, ShiftIsReadAsTheKeyIsHandled) {
  doorUser.securityLevel = 50;
  timeLimit = 50;
  // Without Shift the cursor block goes to the door; so do keys the sysop has none for.
  for (uint8_t key : {kInsert, kDelete, kHome, kEnd, kPgUp, kPgDn, kUp, kDown, kRight, kLeft, kAltZ,
                      uint8_t('a'), uint8_t(0x1B)}) {
    SCOPED_TRACE(int(key));
    EXPECT_FALSE(Press(key));
  }
  EXPECT_EQ(uint16_t{doorUser.securityLevel}, 50);
  EXPECT_EQ(timeLimit, 50);
  EXPECT_EQ(doorUser.vipUser, 0);
  EXPECT_TRUE(pc::SpeakerLog().empty());
  HoldShift(true);
  EXPECT_TRUE(Press(kInsert));
  EXPECT_EQ(doorUser.vipUser, 1);
  EXPECT_TRUE(LastToneIsAClick());
  EXPECT_FALSE(Press(kAltZ));  // Shift changes nothing for the others
}

TEST_F(SysopKeys, FunctionKeysPickThePagesAndTheFiguresFollowOnPageTwo) {
  for (uint8_t page = 1; page <= 9; ++page) {
    EXPECT_TRUE(Press(uint8_t(kKeyF1 + page - 1)));
    EXPECT_EQ(doorState.statusPage, page);
  }
  startHour = 12;  // the call began at noon, the rig's clock
  timeLimit = 0;
  EXPECT_TRUE(Press(kKeyF1 + 1));
  HoldShift(true);
  doorUser.securityLevel = 20;
  Press(kPgUp);
  Press(kRight);
  EXPECT_EQ(ScreenRow(1).substr(0, 10), " LvL [ 25]");
  EXPECT_EQ(ScreenRow(2).substr(0, 10), " Min [  5]");
  EXPECT_TRUE(Press(kKeyF10));
  EXPECT_FALSE(doorState.statusBarShown);
  EXPECT_EQ(ScreenRow(1), "");
}

TEST_F(SysopKeys, KillUserFallsToMarkAndRisesToUnmark) {
  HoldShift(true);
  Press(kDelete);
  EXPECT_EQ(doorUser.killUser, 1);
  Press(kDelete);
  EXPECT_EQ(doorUser.killUser, 0);
  const auto& log = pc::SpeakerLog();
  ASSERT_EQ(log.size(), 2u * 2001);
  for (size_t step = 0; step <= 2000; ++step) {
    ASSERT_EQ(log[step].hz, 4000 - step) << "falling, step " << step;
    ASSERT_EQ(log[2001 + step].hz, 2000 + step) << "rising, step " << step;
    ASSERT_EQ(log[step].endUs - log[step].startUs, 1000) << "step " << step;
  }
  EXPECT_FALSE(pc::SpeakerSounding());
}

TEST_F(SysopKeys, BellClearScreenAndGarbageGoToTheCaller) {
  GoRemote();
  HoldShift(true);
  Press(kHome);
  EXPECT_EQ(Sent(), "\a");
  const size_t tones = pc::SpeakerLog().size();
  EXPECT_GT(tones, 0u);  // the sysop hears it too
  doorState.quietMode = true;
  Press(kHome);
  EXPECT_EQ(Sent(), "\a\a");
  EXPECT_EQ(pc::SpeakerLog().size(), tones);
  HoldShift(false);
  Press(kAltS);
  EXPECT_EQ(Sent(), "\a\a\x1B[2J\x1B[H");

  line_.sent.clear();
  Press(kAltG);
  EXPECT_GE(Sent().size(), 8u);
  EXPECT_LE(Sent().size(), 22u);
  for (char c : Sent()) EXPECT_GE(uint8_t(c), 33) << Printable(Sent());
  EXPECT_EQ(Sent().find('\xFF'), std::string::npos);
}

TEST_F(SysopKeys, ChatEchoesBothSidesInTheirColoursUntilEitherPressesEsc) {
  GoRemote();
  hostConfig.sysopChatColour = kYellow;
  hostConfig.callerChatColour = kCyan;
  dir_.Write("CHATSTART", "[start]");
  dir_.Write("CHATEND", "[end]");
  for (bool callerEnds : {true, false}) {
    SCOPED_TRACE(callerEnds ? "the caller ends it" : "the sysop ends it");
    line_.sent.clear();
    Local('h', 0x23);
    Caller("i\b");
    Local('\r', 0x1C);
    if (callerEnds)
      Caller("\x1B");
    else
      Local(0x1B, kScanEsc);
    Press(kAltC);
    const std::string escBy = callerEnds ? kCyan : kYellow;
    EXPECT_EQ(Printable(Sent()),
              Printable("[start]\r\n" + kYellow + "h" + kCyan + "i" + "\x1B[1D " + kCyan + "\b" +
                        "\r\n" + kYellow + "\r" + escBy + "\x1B" + "[end]\r\n"));
    if (callerEnds) {  // on the local screen too: the sysop's "h" in yellow, the "i" blanked
      EXPECT_EQ(ScreenRow(2).substr(0, 1), "h");
      EXPECT_EQ(AttrAt(1, 2), 0x0E);
    }
  }
}

TEST_F(SysopKeys, KeysStayLiveInAChatAndASecondChatEndsFirst) {
  GoRemote();
  Local(0, kScanF1);
  Local(0, kScanAltC);
  Caller("a");
  Local(0x1B, kScanEsc);  // ends the inner chat
  Caller("b");
  Caller("\x1B");  // ends the outer one
  dir_.Write("CHATEND", "/");
  Press(kAltC);
  EXPECT_EQ(doorState.statusPage, 1);
  EXPECT_EQ(Printable(Sent()), Printable("a\x1B/\r\nb\x1B/\r\n"));
}

TEST_F(SysopKeys, ThrowingTheCallerOutCountsDownAndEndsWithCode1) {
  hostConfig.bbsName = "TEST BBS";
  for (bool remote : {true, false}) {
    SCOPED_TRACE(remote ? "remote" : "local");
    doorState.localMode = !remote;
    doorState.ansi = true;
    line_.sent.clear();
    dos::ExitProc = control_test::EndAsException;  // each end takes it off the chain
    const int64_t startUs = Clock().LocalUs();
    EXPECT_EQ(EndOf([] { Press(kAltQ); }), 1);
    EXPECT_GE(Clock().LocalUs() - startUs, 1'000'000);  // five steps of 200 ms
    const std::string shown =
        "\x1B[2J\x1B[H\a\r\nThe Sysop is throwing you out of the door!\r\n"
        "Standby as control returns to TEST BBS\r\n5 4 3 2 1 Poff!";
    if (remote) {
      EXPECT_EQ(Printable(Sent()), Printable("\x1B[0;1;37m\x1B[40m" + shown));
      EXPECT_TRUE(line_.carrier);
    } else {
      EXPECT_EQ(Sent(), "");
    }
    EXPECT_NE(ScreenRow(2).find("The Sysop is throwing you out"), std::string::npos);
  }
}

TEST_F(SysopKeys, HangUpAndLockOutEndWithCode0AndLockOutTakesTheLevel) {
  GoRemote();
  doorUser.securityLevel = 110;
  EXPECT_EQ(EndOf([] { Press(kAltH); }), 0);
  EXPECT_EQ(uint16_t{doorUser.securityLevel}, 110);
  dir_.Write("LOCKOUT", "You are locked out.");
  dos::ExitProc = control_test::EndAsException;
  callEnding = false;
  EXPECT_EQ(EndOf([] { Press(kAltL); }), 0);
  EXPECT_EQ(uint16_t{doorUser.securityLevel}, 0);
  EXPECT_EQ(Sent(), "You are locked out.\r\n");
}

TEST_F(SysopKeys, TheShellDropsWhatPiledUpMeanwhile) {
  GoRemote();
  Caller("typed while the sysop was away");
  EXPECT_TRUE(Press(kAltJ));
  EXPECT_EQ(Sent(), "SysOp has left the building...<flushed>Thnx for waiting.");
  EXPECT_TRUE(line_.script.empty());
}

TEST_F(SysopKeys, WithTheSysopKeysOffEveryLocalKeyReachesTheDoor) {
  doorState.sysopKeysOff = true;
  pc::StoreKeystroke(0, 0x44);  // F10
  EXPECT_EQ(WaitKey(), kKeyF10);
  pc::StoreKeystroke(0, 0x23);  // Alt-H
  EXPECT_EQ(WaitKey(), kAltH);
  HoldShift(true);
  pc::StoreKeystroke(0, 0x49);  // Shift+PgUp
  EXPECT_EQ(WaitKey(), kPgUp);
  EXPECT_EQ(uint16_t{doorUser.securityLevel}, 0);
}

}  // namespace

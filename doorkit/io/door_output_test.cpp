#include "doorkit/io/door_output.h"

#include <string>

#include "doorkit/io/door_test_rig.h"
#include "platform/pc/bda.h"

namespace {

using door_test::DoorRig;

TEST_F(DoorRig, LocalModeDrawsLocallyAndSendsNothing) {
  line_.carrier = false;  // not even looked at
  doorState.carrierCheck = false;
  DoorPrint("Hi");
  DoorNewLine();
  DoorPrintLn("there");
  EXPECT_EQ(ScreenRow(1), "Hi");
  EXPECT_EQ(ScreenRow(2), "there");
  EXPECT_EQ(pc::crt::WhereY(), 3);
  EXPECT_EQ(Sent(), "");
}

TEST_F(DoorRig, RemoteOutputIsTranslatedOnceForBothSides) {
  GoRemote();
  doorState.ansi = true;
  DoorPrint("|09A@X1EB");
  EXPECT_EQ(Sent(), "\x1B[0;1;34mA\x1B[1;33;44mB");
  EXPECT_EQ(ScreenRow(1), "AB");
  EXPECT_EQ(AttrAt(1, 1), 0x09);
  EXPECT_EQ(AttrAt(2, 1), 0x1E);

  doorState.pipeCodes = doorState.atCodes = false;
  DoorPrint("|09@X1E");
  EXPECT_EQ(Sent().substr(Sent().size() - 7), "|09@X1E");
}

TEST_F(DoorRig, VerbatimOutputLeavesCodesAndMacrosAsTheyStand) {
  GoRemote();
  doorState.ansi = true;
  DoorPrintVerbatim("|09@USERNAME@@X1E");
  EXPECT_EQ(Sent(), "|09@USERNAME@@X1E");
  EXPECT_EQ(ScreenRow(1), "|09@USERNAME@@X1E");
  EXPECT_EQ(AttrAt(1, 1), 0x07);
  line_.sent.clear();
  DoorPrintVerbatim(std::string(300, '|'));
  EXPECT_EQ(Sent(), std::string(255, '|'));
  line_.carrier = false;
  EXPECT_EXIT(DoorPrintVerbatim("x"), ::testing::ExitedWithCode(99), "");
}

TEST_F(DoorRig, QuietModeSilencesTheLocalBellOnly) {
  GoRemote();
  doorState.quietMode = true;
  DoorPrint("a\ab");
  EXPECT_EQ(Sent(), "a\ab");
  EXPECT_EQ(ScreenRow(1), "ab");  // no bell glyph, no beep
}

TEST_F(DoorRig, PrintLnCutsTheLineEndOfAFullText) {
  GoRemote();
  struct {
    size_t length;
    std::string tail;
  } cases[] = {{253, "\r\n"}, {254, "\r"}, {255, ""}};
  for (const auto& c : cases) {
    line_.sent.clear();
    DoorPrintLn(std::string(c.length, 'x'));
    EXPECT_EQ(Sent(), std::string(c.length, 'x') + c.tail) << c.length;
  }
  line_.sent.clear();
  DoorPrint(std::string(300, 'y'));
  EXPECT_EQ(Sent(), std::string(255, 'y'));
}

TEST_F(DoorRig, LostCarrierEndsTheDoorWithCode99) {
  GoRemote();
  line_.carrier = false;
  EXPECT_EXIT(DoorPrint(""), ::testing::ExitedWithCode(99), "");
}

// Records the time-slice releases the door issues.
std::string releases;
void System15(pc::Regs& r) {
  releases += "15:" + std::to_string(r.ax) + " ";
}
void Multiplex2F(pc::Regs& r) {
  releases += "2F:" + std::to_string(r.ax) + " ";
}

TEST_F(DoorRig, SendCharWaitsForRoomGivingTheTimeSliceAway) {
  releases.clear();
  pc::SetIntVec(0x15, System15);
  pc::SetIntVec(0x2F, Multiplex2F);
  static int busy;
  busy = 2;
  PortOps.TxRoom = [](ComPort*) { return busy-- <= 0; };
  SendChar('z');
  EXPECT_EQ(Sent(), "z");
  EXPECT_EQ(releases, "15:4096 2F:5760 15:4096 2F:5760 ");
}

TEST_F(DoorRig, DiscardDropsTypeAheadAndPortBuffersOnlyWhenRemote) {
  pc::StoreKeystroke('a', 0x1E);
  Caller("xy");
  DiscardPending();  // local mode: the port is left alone
  EXPECT_TRUE(pc::KeyboardBufferEmpty());
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(line_.script.size(), 2u);

  GoRemote();
  pc::StoreKeystroke('b', 0x30);
  DiscardPending();
  EXPECT_TRUE(pc::KeyboardBufferEmpty());
  EXPECT_EQ(Sent(), "<flushed>");
  EXPECT_TRUE(line_.script.empty());
}

}  // namespace

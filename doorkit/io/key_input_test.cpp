#include "doorkit/io/key_input.h"

#include "doorkit/io/door_test_rig.h"

namespace {

using door_test::DoorRig;

pc::ManualClock& Clock() {
  return static_cast<pc::ManualClock&>(pc::M().Time());
}

TEST(KeyInput, ExtendedKeysMapByScanCode) {
  struct {
    uint8_t scan, key;
  } cases[] = {{0x0F, 0x8F}, {0x10, 0x90}, {0x19, 0x99}, {0x1A, 0x1A}, {0x1E, 0x9E}, {0x26, 0xA6},
               {0x27, 0x27}, {0x2C, 0xAC}, {0x32, 0xB2}, {0x33, 0x33}, {0x3B, 0xBB}, {0x44, 0xC4},
               {0x45, 0x45}, {0x47, 0xC7}, {0x49, 0xC9}, {0x4A, 0x4A}, {0x4B, 0xCB}, {0x4C, 0x4C},
               {0x4D, 0xCD}, {0x4E, 0x4E}, {0x4F, 0xCF}, {0x53, 0xD3}, {0x7F, 0xFF}, {0x80, 0x86},
               {0x8C, 0x92}, {0x8D, 0x8D}, {0x01, 0x01}, {0x00, 0x00}};
  for (const auto& c : cases) EXPECT_EQ(MapExtendedKey(c.scan), c.key) << "scan " << int(c.scan);
}

TEST_F(DoorRig, LocalReadKeyMapsExtendedKeys) {
  pc::StoreKeystroke('a', 0x1E);
  EXPECT_EQ(LocalReadKey(), 'a');
  pc::StoreKeystroke(0, 0x3B);
  EXPECT_EQ(LocalReadKey(), kKeyF1);
  pc::StoreKeystroke(0, 0x85);  // F11
  EXPECT_EQ(LocalReadKey(), 0x8B);
}

TEST_F(DoorRig, KeyWaitingLooksAtThePortOnlyWhenRemote) {
  Caller("x");
  EXPECT_FALSE(KeyWaiting());
  GoRemote();
  EXPECT_TRUE(KeyWaiting());
  line_.script.clear();
  EXPECT_FALSE(KeyWaiting());
  pc::StoreKeystroke('a', 0x1E);
  EXPECT_TRUE(KeyWaiting());
}

TEST_F(DoorRig, CallerCursorSequencesBecomeCursorKeys) {
  GoRemote();
  struct {
    const char* sequence;
    uint8_t key;
  } cases[] = {{"\x1B[A", kKeyUp},   {"\x1B[B", kKeyDown}, {"\x1B[C", kKeyRight},
               {"\x1B[D", kKeyLeft}, {"\x1B[H", kKeyHome}, {"\x1B[K", kKeyEnd},
               {"\x1B[d", kKeyLeft}, {"\x1B[Z", 'Z'},      {"\x1BO", 'O'},
               {"\x1B", 0x1B}};
  for (const auto& c : cases) {
    Caller(c.sequence);
    EXPECT_EQ(DoorGetKey(), c.key) << c.sequence + 1;
    EXPECT_TRUE(line_.script.empty());
  }
}

// The bytes of a caller's key come spread out in time (a slow line, a terminal that writes
// byte by byte, a split packet): within the ESC window they are one key, at least 50 ms and
// three character times of the port's speed; after it the ESC stands alone.
TEST_F(DoorRig, TheEscWindowSpansTimeAndTheLineSpeed) {
  GoRemote();
  Clock().SetIdleStep(1000);
  struct {
    int32_t baud;
    int64_t gapMs;
    uint8_t key;
  } cases[] = {{0, 1, kKeyLeft},  {0, 45, kKeyLeft},   {0, 60, 0x1B},   {38400, 45, kKeyLeft},
               {38400, 60, 0x1B}, {300, 90, kKeyLeft}, {300, 110, 0x1B}};
  for (const auto& c : cases) {
    port_.Baud = c.baud;
    line_.script.clear();
    Caller("\x1B");
    CallerSpaced("[D", c.gapMs * 1000);
    EXPECT_EQ(DoorGetKey(), c.key) << c.baud << " bit/s, " << c.gapMs << " ms apart";
  }
}

TEST_F(DoorRig, ALoneEscActsOnceTheWindowIsOver) {
  GoRemote();
  Clock().SetIdleStep(1000);
  Caller("\x1B");
  const int64_t start = Clock().LocalUs();
  EXPECT_EQ(DoorGetKey(), 0x1B);
  EXPECT_GE(Clock().LocalUs() - start, 50'000);
  EXPECT_LE(Clock().LocalUs() - start, 52'000);
}

TEST_F(DoorRig, ALocalEscIsNotACursorSequence) {
  GoRemote();
  Local(0x1B, 0x01);
  Caller("[D");
  EXPECT_EQ(DoorGetKey(), 0x1B);
  EXPECT_FALSE(doorState.lastKeyRemote);
  EXPECT_EQ(DoorGetKey(), '[');
  EXPECT_TRUE(doorState.lastKeyRemote);
}

TEST_F(DoorRig, DoorGetKeyDropsTheLocalTypeAhead) {
  pc::StoreKeystroke('a', 0x1E);
  pc::StoreKeystroke('b', 0x30);
  EXPECT_EQ(DoorGetKey(), 'a');
  EXPECT_TRUE(pc::KeyboardBufferEmpty());
}

}  // namespace

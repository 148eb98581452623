#include "platform/pc/speaker.h"

#include <gtest/gtest.h>

#include "platform/pc/machine.h"

namespace pc {
namespace {

int toneStarts = 0;

TEST(Speaker, BellOnlyWhenATuneStartsFromSilence) {
  Machine machine(std::make_unique<ManualClock>(0));
  MachineScope scope(machine);
  ClearSpeakerLog();
  toneStarts = 0;
  SetSpeakerListener([](unsigned) { ++toneStarts; });
  // A sweep: thousands of frequency changes are one tone start, and the log keeps its tail.
  for (unsigned hz = 2000; hz <= 8000; ++hz) SpeakerOn(hz);
  SpeakerOff();
  static_cast<ManualClock&>(machine.Time()).Advance(100'000);
  SpeakerOn(400);
  SpeakerOff();
  SetSpeakerListener(nullptr);
  EXPECT_EQ(toneStarts, 2);
  EXPECT_LE(SpeakerLog().size(), kSpeakerLogLimit);
  EXPECT_EQ(SpeakerLog().back().hz, 400u);
  EXPECT_EQ(SpeakerLog()[SpeakerLog().size() - 2].hz, 8000u);
  for (const Tone& tone : SpeakerLog()) EXPECT_NE(tone.endUs, -1);
  EXPECT_FALSE(SpeakerSounding());
}

TEST(Speaker, ClicksCloserThan100MsAreOneBell) {
  Machine machine(std::make_unique<ManualClock>(0));
  MachineScope scope(machine);
  ClearSpeakerLog();
  toneStarts = 0;
  SetSpeakerListener([](unsigned) { ++toneStarts; });
  // A click every 10 ms for 300 ms: a bell at 0, 100 and 200 ms. Every click is logged.
  auto& clock = static_cast<ManualClock&>(machine.Time());
  for (int i = 0; i < 30; ++i) {
    SpeakerOn(200);
    clock.Advance(5'000);
    SpeakerOff();
    clock.Advance(5'000);
  }
  SetSpeakerListener(nullptr);
  EXPECT_EQ(toneStarts, 3);
  ASSERT_EQ(SpeakerLog().size(), 30u);
  EXPECT_EQ(SpeakerLog()[29].startUs, 290'000);
  EXPECT_EQ(SpeakerLog()[29].endUs, 295'000);
}

}  // namespace
}  // namespace pc

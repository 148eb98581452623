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

}  // namespace
}  // namespace pc

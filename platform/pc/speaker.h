// The PC speaker: a tone at a frequency, on until turned off, and the millisecond waits
// that time it. Everything played is logged on the machine's clock so tests can hear it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace pc {

// One tone: its frequency and when it started and stopped, in the machine clock's local
// microseconds. A tone still sounding has endUs -1.
struct Tone {
  unsigned hz = 0;
  int64_t startUs = 0;
  int64_t endUs = -1;
};

// Starts a tone, or changes the frequency of the one sounding (a new log entry either way).
void SpeakerOn(unsigned hz);
void SpeakerOff();
bool SpeakerSounding();

// What was played, oldest first; only the latest kSpeakerLogLimit tones are kept. Clearing
// it also lets the next tone be told at once.
constexpr size_t kSpeakerLogLimit = 4096;
const std::vector<Tone>& SpeakerLog();
void ClearSpeakerLog();

// Told when the speaker starts sounding from silence (the console rings the sysop's terminal
// bell), at most once in 100 ms of the machine's clock: a burst of clicks is one bell, and a
// sweep of frequencies, which a bell cannot play, adds nothing. Null: nobody listens.
void SetSpeakerListener(void (*onToneStart)(unsigned hz));

// One note of a tune.
struct Note {
  unsigned hz;
  unsigned ms;
};

// Plays the notes one after another, then silence. With someone listening each note sounds
// for its length of the machine's clock; with nobody to hear them they are logged as played
// from now on, one after another, and no time passes.
void PlayTune(std::initializer_list<Note> tune);

// Waits until the machine's clock has advanced ms milliseconds, sleeping in the idle point
// (WaitUs).
void WaitMs(unsigned ms);

// The beep of a BEL written to the console: 800 Hz for 125 ms, as PlayTune plays it.
void Beep();

}  // namespace pc

#include "platform/pc/speaker.h"

#include "platform/pc/machine.h"

namespace pc {

namespace {

constexpr int64_t kListenerGapUs = 100'000;

std::vector<Tone> toneLog;
bool sounding = false;
void (*listener)(unsigned) = nullptr;
int64_t listenerToldUs = INT64_MIN / 2;

int64_t Now() {
  return M().Time().LocalUs();
}

void EndCurrentTone() {
  if (sounding && !toneLog.empty()) toneLog.back().endUs = Now();
}

void LogTone(const Tone& tone) {
  if (toneLog.size() >= kSpeakerLogLimit) {
    toneLog.erase(toneLog.begin(), toneLog.begin() + kSpeakerLogLimit / 2);
  }
  toneLog.push_back(tone);
}

}  // namespace

void SpeakerOn(unsigned hz) {
  EndCurrentTone();
  bool started = !sounding;
  sounding = true;
  LogTone({hz, Now(), -1});
  if (started && listener && Now() - listenerToldUs >= kListenerGapUs) {
    listenerToldUs = Now();
    listener(hz);
  }
}

void SpeakerOff() {
  EndCurrentTone();
  sounding = false;
}

bool SpeakerSounding() {
  return sounding;
}

const std::vector<Tone>& SpeakerLog() {
  return toneLog;
}

void ClearSpeakerLog() {
  toneLog.clear();
  sounding = false;
  listenerToldUs = INT64_MIN / 2;
}

void SetSpeakerListener(void (*onToneStart)(unsigned hz)) {
  listener = onToneStart;
}

void WaitMs(unsigned ms) {
  WaitUs(int64_t(ms) * 1000);
}

void PlayTune(std::initializer_list<Note> tune) {
  if (listener) {
    for (const Note& note : tune) {
      SpeakerOn(note.hz);
      WaitMs(note.ms);
    }
    SpeakerOff();
    return;
  }
  SpeakerOff();
  int64_t at = Now();
  for (const Note& note : tune) {
    int64_t end = at + int64_t(note.ms) * 1000;
    LogTone({note.hz, at, end});
    at = end;
  }
}

void Beep() {
  PlayTune({{800, 125}});
}

}  // namespace pc

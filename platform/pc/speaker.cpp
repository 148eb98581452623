#include "platform/pc/speaker.h"

#include <algorithm>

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

// Lets the idle point sleep no longer than until a machine time is reached.
class WakeAt : public IdleSource {
 public:
  explicit WakeAt(int64_t localUs) : localUs_(localUs) {}
  void PreparePoll(std::vector<pollfd>&, int64_t& timeoutUs) override {
    Clock& clock = M().Time();
    double real = double(localUs_ - clock.LocalUs()) / clock.Rate();
    timeoutUs = std::min(timeoutUs, std::max<int64_t>(0, int64_t(real) + 1));
  }
  void Service(std::span<const pollfd>) override {}

 private:
  int64_t localUs_;
};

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
  if (ms == 0) return;
  Clock& clock = M().Time();
  int64_t until = clock.LocalUs() + int64_t(ms) * 1000;
  // Guards against a clock that stands still or is set back while we wait.
  int64_t realUntil = RealUs() + int64_t(double(ms) * 1000 / clock.Rate()) + 100'000;
  WakeAt wake(until);
  M().AddIdleSource(&wake);
  while (clock.LocalUs() < until && RealUs() < realUntil) Idle();
  M().RemoveIdleSource(&wake);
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

#include "doorkit/control/watchdog.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "comm/comport.h"
#include "doorkit/control/date_texts.h"
#include "doorkit/control/door_start.h"
#include "doorkit/control/drop_files.h"
#include "doorkit/control/sysop_keys.h"
#include "doorkit/control/time_left.h"
#include "doorkit/io/door_io.h"
#include "platform/dos/program_end.h"
#include "platform/pc/crt.h"
#include "platform/pc/machine.h"

bool timeWarned = false;
bool callEnding = false;

namespace {

constexpr int16_t kWarnMinutesLeft = 2;
constexpr int32_t kCallEndTicks = 36;  // about two seconds for the closing words
constexpr std::string_view kTimeWarning = "Warning: Less then 2 minutes remaining for this call.";

// One wait's inactivity watch: every WaitKey starts it anew, and so does a consumed sysop key.
struct IdleWatch {
  EventTimer timer;
  bool warned = false;
};

void StartIdleWatch(IdleWatch& idle) {
  StartTimerSecs(idle.timer, doorState.inactivityTimeout);
  idle.warned = false;
}

// A warning written on the line above the cursor, from the cursor's column, with two bells;
// the cursor then goes back where it was (when the text does not reach the line's end).
void WarnAbove(std::string_view text) {
  DoorPrint("\x1B[1A");
  DoorPrint("\a\a");
  std::string line(text);
  line += "\x1B[1B\x1B[" + std::to_string(text.size()) + "D";
  DoorPrint(line);
}

void WarnOfInactivity(IdleWatch& idle) {
  if (idle.warned || ElapsedSecs(idle.timer) < doorState.inactivityWarning) return;
  idle.warned = true;
  const int secondsLeft = int(doorState.inactivityTimeout) - int(doorState.inactivityWarning);
  WarnAbove("Warning: Inactivity timeout in " + std::to_string(secondsLeft) + " sec.");
}

EventTimer callEndDeadline;

void BeginCallEnd() {
  if (callEnding) return;
  callEnding = true;
  StartTimer(callEndDeadline, kCallEndTicks);
}

// The last characters must have left the UART itself, not only its ring, before DTR drops.
void LetQueuedOutputGo() {
  while ((doorPort->OutCount != 0 || !TransmitterEmpty(doorPort)) && !TimerExpired(callEndDeadline))
    YieldTimeSlice();
}

// The end comes only at exactly 0 minutes left: a limit the sysop took below that, or a call
// whose count ran away past midnight, never ends on time.
bool TimeExpired() {
  return doorState.timeCheck && TimeLeft() == 0;
}

[[noreturn]] void EndOnTime() {
  BeginCallEnd();
  DoorSetColours(7, 0);
  DoorNewLine();
  DoorPrint("Your time limit has expired, please call back tomorrow.");
  HangUpAndExit();
}

// Whether the time limit has something to do at this time left: the warning or the end.
bool TimeLimitActsAt(int16_t left) {
  return (left == kWarnMinutesLeft && !timeWarned) || left == 0;
}

void EnforceTimeLimit() {
  if (!doorState.timeCheck) return;
  const int16_t left = TimeLeft();
  if (!TimeLimitActsAt(left)) return;
  if (left == 0) EndOnTime();
  timeWarned = true;
  WarnAbove(kTimeWarning);
}

// The fewest ticks of a timer that count as `secs` seconds (the count in seconds rounds up a
// little).
int32_t TicksForSecs(int32_t secs) {
  int32_t ticks = SecsToTicks(secs);
  while (ticks > 0 && TicksToSecs(ticks - 1) >= secs) --ticks;
  return ticks;
}

// The machine time at which the wait's watch first counts `secs` seconds (a time already
// past when it does now).
int64_t IdleWatchReachesUs(const IdleWatch& idle, int32_t secs, int64_t now) {
  const int32_t ticksLeft = TicksForSecs(secs) - ElapsedTicks(idle.timer);
  return pc::Machine::NextTickLocalUs(now, std::max(ticksLeft, 0));
}

// The machine time at which a rule of the key wait can next act while no key comes (a time
// already past when one can act now): the inactivity warning and end, and the time limit at
// the minute the time left next changes. A lost carrier and the keys wake the idle point by
// themselves.
int64_t NextRuleUs(const IdleWatch& idle) {
  constexpr int64_t kMinuteUs = 60'000'000;
  const int64_t now = pc::M().Time().LocalUs();
  int64_t next = IdleWatchReachesUs(idle, doorState.inactivityTimeout, now);
  if (!idle.warned) {
    next = std::min(next, IdleWatchReachesUs(idle, doorState.inactivityWarning, now));
  }
  if (doorState.timeCheck) {
    next = std::min(next, TimeLimitActsAt(TimeLeft()) ? now : (now / kMinuteUs + 1) * kMinuteUs);
  }
  return next;
}

void EndOnInactivity(const IdleWatch& idle) {
  if (ElapsedSecs(idle.timer) < doorState.inactivityTimeout) return;
  BeginCallEnd();
  DoorShowFile(hostConfig.textFileDir + "TIMEOUT", false);
  DoorNewLine();
  doorState.pipeCodes = true;
  DoorPrint(std::string("|07DELKOR: Inactivity occured at ") + TimeText('E').str());
  DoorPrint(" on " + DateText('L').str() + ".");
  HangUpAndExit();
}

}  // namespace

void ReadRemoteChar(uint8_t& key) {
  PortOps.ReadChar(doorPort, key);
  if (LastComError != 0) FlushInput(doorPort);
}

// A remote call whose modem record could not be made (no memory at start-up) has no record
// to hang up with; the program still ends.
void HangUpAndExit() {
  BeginCallEnd();
  if (!doorState.localMode && doorModem != nullptr) {
    LetQueuedOutputGo();
    ModemHangUp(doorModem, 0, true);
  }
  dos::Halt(0);
}

// The warnings are not given here: they would only queue behind what the caller is not
// taking. Room that appears is the caller's progress, so every wait counts afresh.
bool WaitForTxRoom() {
  EventTimer stuck;
  StartTimerSecs(stuck, doorState.inactivityTimeout);
  while (true) {
    if (callEnding && TimerExpired(callEndDeadline)) return false;
    YieldTimeSlice();
    if (PortOps.TxRoom(doorPort)) return true;
    if (callEnding) continue;
    CheckCarrier();
    if (TimeExpired()) EndOnTime();
    if (ElapsedSecs(stuck) >= doorState.inactivityTimeout) EndForLostCarrier();
  }
}

// The time slice is given away only on a pass that found no key: on the virtual PC the
// release sleeps until host input or the moment the next rule can act, and a key already read
// must not wait for that before it is echoed.
uint8_t WaitKey() {
  uint8_t key = 0;
  IdleWatch idle;
  doorState.lastKeyRemote = true;
  StartIdleWatch(idle);
  while (true) {
    CheckCarrier();
    if (pc::crt::KeyPressed()) {
      key = LocalReadKey();
      doorState.lastKeyRemote = false;
      if (!doorState.sysopKeysOff && HandleSysopKey(key)) {
        // The sysop's key is his own: a new wait begins.
        key = 0;
        doorState.lastKeyRemote = true;
        StartIdleWatch(idle);
        continue;
      }
    } else if (!doorState.localMode && PortOps.RxWaiting(doorPort)) {
      ReadRemoteChar(key);
    }
    if (key == 0) {
      const pc::IdleDeadline nothingChangesBefore(NextRuleUs(idle));
      YieldTimeSlice();
    }
    WarnOfInactivity(idle);
    EnforceTimeLimit();
    EndOnInactivity(idle);
    if (key != 0) return key;
  }
}

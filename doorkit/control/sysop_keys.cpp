#include "doorkit/control/sysop_keys.h"

#include <algorithm>

#include "comm/comport.h"
#include "doorkit/control/door_user.h"
#include "doorkit/control/screen_lines.h"
#include "doorkit/control/status_bar.h"
#include "doorkit/control/sysop_chat.h"
#include "doorkit/control/sysop_endings.h"
#include "doorkit/control/sysop_shell.h"
#include "doorkit/control/sysop_type_file.h"
#include "doorkit/control/time_left.h"
#include "doorkit/control/watchdog.h"
#include "doorkit/io/door_io.h"
#include "platform/pc/crt.h"

namespace {

constexpr uint8_t kLastLevel = 255;
constexpr int16_t kMaxTimeLimit = 999;
constexpr unsigned kLowSweepHz = 2000, kHighSweepHz = 4000;

void AdjustLevel(int step) {
  const uint16_t level = uint16_t(doorUser.securityLevel + step);
  doorUser.securityLevel = level <= kLastLevel ? level : step > 0 ? kLastLevel : 0;
  UpdateLevelFigure();
  Click();
}

void AdjustTime(int step) {
  timeLimit = int16_t(std::clamp(timeLimit + step, 0, int(kMaxTimeLimit)));
  UpdateTimeFigure();
  Click();
}

void ToggleVip() {
  doorUser.vipUser = !doorUser.vipUser;
  UpdateVipMark();
  Click();
}

// A falling siren marks the caller, a rising one takes the mark off: one step per hertz, a
// millisecond each.
void ToggleKillUser() {
  const bool marking = !doorUser.killUser;
  doorUser.killUser = marking;
  for (unsigned step = 0; step <= kHighSweepHz - kLowSweepHz; ++step) {
    pc::crt::Sound(marking ? kHighSweepHz - step : kLowSweepHz + step);
    DelayMs(1);
  }
  pc::crt::NoSound();
  UpdateKillUserMark();
}

void SendBell() {
  DoorPrint("\a");
}

struct SysopKey {
  uint8_t code;
  bool withShift;
  void (*action)();
};

// Codes as LocalReadKey gives them: an extended key's scan code + 80h.
constexpr SysopKey kSysopKeys[] = {
    {0xD2, true, ToggleVip},                     // Insert
    {0xD3, true, ToggleKillUser},                // Delete
    {0xC7, true, SendBell},                      // Home
    {0xCF, true, ToggleScreenLines},             // End
    {0xC9, true, [] { AdjustLevel(+5); }},       // PgUp
    {0xD1, true, [] { AdjustLevel(-5); }},       // PgDn
    {0xC8, true, [] { AdjustTime(+1); }},        // Up
    {0xD0, true, [] { AdjustTime(-1); }},        // Down
    {0xCD, true, [] { AdjustTime(+5); }},        // Right
    {0xCB, true, [] { AdjustTime(-5); }},        // Left
    {0xAE, false, SysopChat},                    // Alt-C
    {0xA2, false, SendGarbage},                  // Alt-G
    {0xA3, false, [] { HangUpAndExit(); }},      // Alt-H
    {0xA4, false, SysopShell},                   // Alt-J
    {0xA6, false, [] { LockCallerOut(); }},      // Alt-L
    {0x90, false, [] { ReturnCallerToBbs(); }},  // Alt-Q
    {0x9F, false, DoorClearScreen},              // Alt-S
    {0x94, false, SysopTypeFile},                // Alt-T
};

}  // namespace

void Click() {
  pc::crt::Sound(200);
  DelayMs(5);
  pc::crt::NoSound();
}

bool HandleSysopKey(uint8_t& key) {
  if (key >= kKeyF1 && key <= kKeyF10) {
    ShowStatusPage(uint8_t(key - kKeyF1 + 1));
    return true;
  }
  for (const SysopKey& sysopKey : kSysopKeys) {
    if (sysopKey.code != key || (sysopKey.withShift && !ShiftDown())) continue;
    sysopKey.action();
    return true;
  }
  return false;
}

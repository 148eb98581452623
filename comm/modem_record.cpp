// The modem record, and hanging up with it.
#include "comm/modem_record.h"

#include <new>

#include "comm/hayes.h"
#include "comm/port_operations.h"
#include "comm/tick_timer.h"

namespace {

constexpr SRegisterLimit kSRegisterLimits[13] = {
    {0, 255, 0},  {0, 255, 0}, {0, 127, 43}, {0, 127, 13}, {0, 127, 10}, {0, 32, 8},    {0, 255, 2},
    {1, 255, 30}, {0, 255, 2}, {1, 255, 6},  {1, 255, 7},  {1, 255, 70}, {20, 255, 50},
};

}  // namespace

void ModemInit(ModemRecord*& record, ComPort* port) {
  LastComError = kComOk;
  record = nullptr;
  ModemRecord* r = nullptr;
  if (!AllocChecked(r, sizeof(ModemRecord))) {
    RaiseError(port, kComNoMemory);
    return;
  }
  new (r) ModemRecord();
  r->Port = port;
  for (int i = 0; i < 13; ++i) r->SRegisterLimits[i] = kSRegisterLimits[i];
  record = r;
}

void ModemFree(ModemRecord*& record) {
  FreeChecked(record, sizeof(ModemRecord));
}

// Without a record (a local run, or no memory for one at start-up) there is no call to hang up.
void ModemHangUp(ModemRecord* record, int parameter, bool dropDtr) {
  LastComError = kComOk;
  if (record == nullptr) return;
  if (dropDtr) {
    SetDtr(record->Port, false);
    DelayTicks(kModemDtrDropTicks);
    SetDtr(record->Port, true);
  } else {
    ModemEscape(record);
    ModemCommand(record, kCmdHangUp, parameter);
  }
  record->ConnectSpeed = 0;
}

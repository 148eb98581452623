// The null driver. Nothing here looks at the port pointer, so it may be null, and no variable
// argument is written.
#include "comm/null_driver.h"

namespace {

// Provides a driver table whose entries set LastComError and do no work, so a call through PortOps
// before any driver is installed ends in a status rather than a jump through a null pointer. The
// RaiseError slot holds the real function. PortOps starts as a copy of the table, and
// InstallNullDriver copies it in again.
void Refuse() {
  LastComError = kComNullDriver;
}

// Entries are matched to slots by position alone. Neighbours of the same type, such as RxWaiting
// and TxRoom, could be swapped without a compile error, so keep the order of PortOpsTable.
constexpr PortOpsTable kNullOps = {
    [](ComPort*&, uint8_t, int32_t, uint8_t, uint8_t, uint8_t, uint16_t, uint16_t, uint16_t) {
      Refuse();
    },
    [](ComPort*&, uint8_t, uint16_t, uint16_t) { Refuse(); },
    [](ComPort*&) { Refuse(); },
    [](ComPort*, int32_t, uint8_t, uint8_t, uint8_t) { Refuse(); },
    [](ComPort*, int32_t&, uint8_t&, uint8_t&, uint8_t&, bool) { Refuse(); },
    [](ComPort*, bool, bool) { Refuse(); },
    [](ComPort*, bool&, bool&) { Refuse(); },
    [](ComPort*, uint8_t&) { Refuse(); },
    [](ComPort*, uint8_t&, uint16_t) { Refuse(); },
    [](ComPort*, uint8_t) { Refuse(); },
    [](ComPort*) { Refuse(); },
    [](ComPort*) {
      Refuse();
      return false;
    },
    [](ComPort*) {
      Refuse();
      return false;
    },
    [](ComPort*) { Refuse(); },
    [](ComPort*, bool) { Refuse(); },
    [](ComPort*, bool) { Refuse(); },
    [](ComPort*, UartState&) { Refuse(); },
    [](ComPort*, UartState&) { Refuse(); },
    RaiseError,
    [](ComPort*) -> uint8_t {
      Refuse();
      return 0;
    },
    [](ComPort*) -> uint8_t {
      Refuse();
      // No bit is set, so CarrierPresent answers false.
      return 0;
    },
    [](ComPort*, bool, uint16_t, uint16_t, uint16_t) { Refuse(); },
    [](ComPort*) -> uint8_t {
      Refuse();
      return 0;
    },
    [](ComPort*, bool, uint16_t, uint16_t, uint16_t) { Refuse(); },
    [](ComPort*) -> uint8_t {
      Refuse();
      return 0;
    },
    [](ComPort*, uint8_t, uint8_t, bool) { Refuse(); },
    [](ComPort*, uint16_t&, uint16_t&, uint16_t&, uint16_t&) { Refuse(); },
    [](ComPort*, bool, bool) { Refuse(); },
    [](uint8_t, uint16_t, uint8_t, uint8_t) { Refuse(); },
};

}  // namespace

// Until a driver installs itself, the table answers as the null driver does.
PortOpsTable PortOps = kNullOps;

void InstallNullDriver() {
  // Replaces all slots at once, so nothing of the previous driver stays behind.
  PortOps = kNullOps;
}

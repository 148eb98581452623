#include "doorkit/control/watchdog.h"

#include "comm/comport.h"
#include "doorkit/io/door_output.h"
#include "doorkit/io/door_state.h"
#include "doorkit/io/key_input.h"
#include "platform/pc/crt.h"

void ReadRemoteChar(uint8_t& key) {
  PortOps.ReadChar(doorPort, key);
  if (LastComError != 0) FlushInput(doorPort);
}

// Only the input steps of the wait so far. Still to come with the watchdog: the carrier test
// on every pass, offering local keys to the sysop keys (a consumed key starts a new wait),
// the inactivity warning and end, and the time-limit warning and end.
//
// The time slice is given away only on a pass that found no key: on the virtual PC the
// release sleeps until the next clock tick or host input, and a key already read must not
// wait for that before it is echoed.
uint8_t WaitKey() {
  uint8_t key = 0;
  doorState.lastKeyRemote = true;
  while (true) {
    if (pc::crt::KeyPressed()) {
      key = LocalReadKey();
      doorState.lastKeyRemote = false;
    } else if (!doorState.localMode && PortOps.RxWaiting(doorPort)) {
      ReadRemoteChar(key);
    }
    if (key != 0) return key;
    YieldTimeSlice();
  }
}

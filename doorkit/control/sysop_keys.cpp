// TEMPORARY STAND-IN: the sysop keys (status pages, time and level adjustments, marks, chat,
// hang-up, lock-out, DOS shell) are not built yet. Until they are, no key is consumed and
// every local key goes to the door.
#include "doorkit/control/sysop_keys.h"

bool HandleSysopKey(uint8_t&) {
  return false;
}

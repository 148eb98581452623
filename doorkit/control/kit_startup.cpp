/*
 * Calls the three module start-ups in sequence, with no check between them.
 */
#include "doorkit/control/kit_startup.h"

#include "comm/comport.h"
#include "doorkit/shell/door_shell.h"

void DelkorStartUp() {
  ComStartUp();
  TickTimerStartUp();
  ShellStartUp();
}

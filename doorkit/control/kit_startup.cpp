#include "doorkit/control/kit_startup.h"

#include "comm/comport.h"

void DelkorStartUp() {
  ComStartUp();
  TickTimerStartUp();
}

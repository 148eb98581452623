// The kit's one DoorState record and its port, statically initialised before anything runs.
#include "doorkit/io/door_state.h"

DoorState doorState;
ComPort* doorPort = nullptr;

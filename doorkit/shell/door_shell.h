// The DOS shell with swapping: chief header. The kit's shell call runs a command or an
// interactive command interpreter with the door swapped out and its port silenced meanwhile.
#pragma once

#include <cstdint>

#include "comm/comport.h"
#include "doorkit/shell/check_path.h"
#include "doorkit/shell/env_table.h"
#include "doorkit/shell/find_program.h"
#include "doorkit/shell/redirections.h"
#include "doorkit/shell/run_program.h"
#include "doorkit/shell/swap_layout.h"
#include "platform/pstring.h"

// The port's hardware state while a child runs.
extern UartState shellPortState;

// The module's start-up: no environment table, no interpreter known, the run-time library's
// vectors recorded, the swap stub's code laid into the door's memory.
void ShellStartUp();

// `SuspendDoorPort`: saves the door port's hardware state and silences its interrupts, the
// vector found at its open put back. `ResumeDoorPort` undoes it. Nothing in local mode.
void SuspendDoorPort();
void ResumeDoorPort();

// `DoorShell`: runs the command through the interpreter ("/C " + command), or the interpreter
// itself for an empty command, swapped out by EMS, XMS or a swap file with the environment
// passed; the port is resumed whatever the outcome. Returns the result of `RunProgram`.
uint16_t DoorShell(const PString<255>& command);

// `DoorSetEnv`: a variable "NAME=value" for the children the door runs.
void DoorSetEnv(const PString<255>& text);

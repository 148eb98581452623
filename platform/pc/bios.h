// The BIOS of the virtual PC: data area set-up, default vectors and the services.
#pragma once

#include "platform/pc/machine.h"

namespace pc {

// Fills the BIOS data area and the vector table of a fresh machine and installs every BIOS
// service: clock tick (08h, 1Ah, 1Ch), system services (15h), multiplex (2Fh), equipment and
// memory size (11h, 12h), video (10h) and keyboard (16h).
void InstallBios(Machine& machine);

// The parts installed by InstallBios, kept apart by device.
void InstallSystemBios(Machine& machine);
void InstallVideoBios(Machine& machine);
void InstallKeyboardBios(Machine& machine);

// Whether int 15h C0h answers as a PS/2 (micro channel) machine. Off: an AT.
void SetPs2Machine(bool ps2);

}  // namespace pc

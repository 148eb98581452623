// The FOSSIL driver: every port operation handed to a resident FOSSIL driver through int 14h.
// The resident driver owns the UART, its buffers and its interrupts; a FOSSIL port has no
// rings of its own and no look-ahead, so item reads go one character at a time.
#pragma once

#include "comm/port_ops.h"

void InstallFossilDriver();

// The null driver: the table before a real driver is chosen. Every operation but RaiseError
// answers 8905 and touches nothing, not even the port pointer.
#pragma once

#include "comm/port_ops.h"

void InstallNullDriver();

// Serial communications: the port record and driver table, the null, FOSSIL and UART
// drivers, the driver-neutral port operations, the tick timer, text routines, the modem
// record and the Hayes modem layer.
#pragma once

#include "comm/com_port.h"
#include "comm/fossil_driver.h"
#include "comm/hayes.h"
#include "comm/modem_record.h"
#include "comm/null_driver.h"
#include "comm/port_operations.h"
#include "comm/port_ops.h"
#include "comm/text_routines.h"
#include "comm/tick_timer.h"
#include "comm/uart_driver.h"

// Door control: start-up, the host's drop files, macros, the status bar, sysop keys, the
// call watchdog and the exit procedure. Other subsystems include only this header.
#pragma once

#include "doorkit/control/bbs_files.h"
#include "doorkit/control/command_line.h"
#include "doorkit/control/date_texts.h"
#include "doorkit/control/door_start.h"
#include "doorkit/control/door_user.h"
#include "doorkit/control/drop_files.h"
#include "doorkit/control/exit_proc.h"
#include "doorkit/control/host_config.h"
#include "doorkit/control/kit_startup.h"
#include "doorkit/control/macros.h"
#include "doorkit/control/run_error_report.h"
#include "doorkit/control/status_bar.h"
#include "doorkit/control/sysop_keys.h"
#include "doorkit/control/time_left.h"
#include "doorkit/control/watchdog.h"

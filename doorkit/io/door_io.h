// Door I/O: everything the kit shows and reads. Other subsystems include only this header.
#pragma once

#include "doorkit/io/colour_codes.h"
#include "doorkit/io/door_output.h"
#include "doorkit/io/door_state.h"
#include "doorkit/io/file_display.h"
#include "doorkit/io/key_input.h"
#include "doorkit/io/line_input.h"
#include "doorkit/io/local_ansi.h"
#include "doorkit/io/local_screen.h"
#include "doorkit/io/screen_control.h"
#include "doorkit/io/share_text.h"
#include "doorkit/io/text_format.h"

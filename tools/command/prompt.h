// The PROMPT text of the interactive shell, with its $ codes.
#pragma once

#include <string>
#include <string_view>

// $P the current directory in DOS form, $N its drive, $G > $L < $B | $Q = $$ $, $T the time,
// $D the date, $V the version line, $_ a new line, $E ESC, $H a backspace; other codes are
// dropped, as DOS does. An empty PROMPT is "$P$G".
std::string ExpandPrompt(std::string_view prompt, std::string_view directory);

// A host directory in DOS form on the drives of DELKOR_DRIVES (default C is "/"):
// "/srv/bbs" with C=/ is "C:\SRV\BBS".
std::string DosDirectory(const std::string& hostDir, const char* drives);

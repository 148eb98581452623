// The command line and the environment as DOS hands them to a program.
#pragma once

#include <string>
#include <vector>

#include "platform/pstring.h"

namespace dos {

// Sets the command tail from argv[1..] joined by single blanks and cut to 126 characters,
// ParamStr(0) from the program's host path, and the environment strings from envp.
void SetCommandLine(int argc, char** argv);
void SetEnvironment(char** envp);
// Without COMSPEC in the environment, adds one naming the command interpreter installed with
// the kit: lib/morvane/command.com beside the program's directory (an installed kit), or
// command.com in it (a build tree). Nothing when neither is there.
void SetDefaultComspec();

// The PSP command tail (without its length byte and closing CR).
const std::string& CommandTail();
// The parameters as the run-time library splits the tail: runs of characters above blank.
int ParamCount();
// ParamStr(0) is the program's path in DOS form; beyond ParamCount an empty text.
PString<255> ParamStr(int index);

// The environment strings ("NAME=value"), in the order the host gave them.
const std::vector<std::string>& EnvStrings();
int EnvCount();
PString<255> EnvStr(int index);  // 1-based; out of range: empty

}  // namespace dos

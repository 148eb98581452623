// Finding the program to run: a name completed with .COM, .EXE or .BAT, searched along PATH,
// and the command interpreter from COMSPEC.
#pragma once

#include <cstdint>

#include "platform/pstring.h"

// `ProgramKind`: what a name resolved to. Negative values are the `CheckPath` errors; -3 also
// stands for a wildcard or a missing name.
using ProgramKind = int16_t;
constexpr ProgramKind kNotFound = 0;
constexpr ProgramKind kLoadedDirectly = 1;     // .COM, .EXE or any other explicit extension
constexpr ProgramKind kBatchFile = 2;          // .BAT
constexpr ProgramKind kInterpreterItself = 3;  // no program named
constexpr ProgramKind kNoInterpreter = -7;     // no program named and no interpreter known

// The command interpreter's full path (empty until found; once found it stays) and the
// arguments COMSPEC wrote after it (empty, or ending in exactly one blank).
extern PString<255> InterpreterPath;
extern PString<255> InterpreterArgs;

// `TryExtensions`: the name with ".COM", ".EXE" (kind 1) or ".BAT" (kind 2) appended, the
// first that exists and is no directory; the name is replaced by it. 0: none, name unchanged.
ProgramKind TryExtensions(PString<255>& name);

// `FindProgram`: resolves the name in place to a full path; without drive or directory the
// current directory is tried first, then each entry of PATH.
ProgramKind FindProgram(PString<255>& name);

// `ResolveInterpreter`: finds the interpreter from COMSPEC, else COMMAND.COM in the current
// directory or along PATH. Does nothing once it is known.
void ResolveInterpreter();

// Forgets the interpreter (the module's start-up).
void ResetInterpreter();

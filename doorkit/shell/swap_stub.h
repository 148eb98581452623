// The execution step of `RunProgram`: a small resident program in the first 88 paragraphs of
// the door's memory binds the child's handles, gives up the door's memory (swapped and chain
// modes), runs the child and brings the door back.
#pragma once

#include <cstdint>

#include "doorkit/shell/redirections.h"
#include "platform/pstring.h"

constexpr int kPlainMode = 0, kChainMode = -1;

// `ExecuteProgram`: `mode` is the method flags in swapped mode, kPlainMode or kChainMode. The
// environment block (0: none) holds `environmentSize` bytes. Returns the child's termination
// word or a result code of `RunProgram`.
uint16_t ExecuteProgram(int mode, const PString<255>& program, const PString<255>& parameters,
                        uint16_t environmentSize, uint16_t environmentBlock,
                        const RedirectionNames& names);

// Redirections of the standard handles written at the end of a command's parameters:
// '<' name, '>' name, '>>' name (append), '>&' name (standard error), '>&>' name.
#pragma once

#include <array>
#include <string>

#include "platform/pstring.h"

// The file named for standard input, output and error (index = handle); empty when the
// handle is not redirected. An output or error name that begins with ">" is appended to.
using RedirectionNames = std::array<std::string, 3>;

// `ParseRedirections`: reads redirections from the 0-based position `start` of the
// parameters on and cuts the parameters before it. Fails on an empty name or a handle named
// twice; the names stored until then stay in `names`.
bool ParseRedirections(PString<255>& params, size_t start, RedirectionNames& names);

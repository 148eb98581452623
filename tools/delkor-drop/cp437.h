// Texts in the host files are in the PC's code page 437; the sysop's terminal speaks UTF-8.
#pragma once

#include <string>
#include <string_view>

// Every byte has a character, so this always succeeds.
std::string Cp437ToUtf8(std::string_view text);
// False when the text is not UTF-8 or holds a character code page 437 does not have.
bool Utf8ToCp437(std::string_view text, std::string& out);
// Text from a host of today, which may write UTF-8 or code page 437: valid UTF-8 is converted,
// a character code page 437 lacks becoming its nearest plain form or "?"; anything else is
// taken as code page 437 already.
std::string HostTextToCp437(std::string_view text);

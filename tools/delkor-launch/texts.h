// Texts the launcher reads from files and the command line: blanks trimmed, values quoted
// for one-line messages.
#pragma once

#include <string>
#include <string_view>

// `text` without the blanks (spaces, tabs, line ends) around it.
std::string_view Trim(std::string_view text);

// `text` between single quotes, every byte outside printable ASCII as \xHH and a backslash
// as \\, cut after 32 characters with "..." behind the closing quote: a message quoting a
// value stays on one screen line whatever the value holds.
std::string Quoted(std::string_view text);

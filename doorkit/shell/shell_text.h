// Texts shared by the shell's parsers.
#pragma once

// The characters that end a file name in COMSPEC and in redirections.
inline constexpr char kDelimiters[] = ";,=+/\"[]|<> \t";

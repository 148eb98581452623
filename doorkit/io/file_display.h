// Showing a prepared screen (a title picture, a help page, a notice) from a text file on both
// sides, character by character through the output path, optionally pausing every screenful
// with a "More [Y/n] >" prompt.
#pragma once

#include <string_view>

// Shows the first that exists of: the name as given; with ansi on, the name with ".ANS" and
// then ".ASC" appended; with ansi off, the name with ".ASC" appended. Only the first 79
// characters of a name count. Shows nothing, and says nothing, when no file exists or it
// cannot be opened. With paging, pauses after every page of the caller's screen length.
void DoorShowFile(std::string_view name, bool paging);

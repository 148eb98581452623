// The application file: a plain CP437 text file (CR LF line ends) that holds the report of the
// last run. It is opened with the ordinary create and open calls, without sharing modes. An
// empty name stands for the standard output. Every failure (bad path, access denied, a disk
// that takes fewer bytes than written) ends the door through the run-time error report.
//
// Several nodes may write one application file at once. So that it always holds one node's
// lines whole, what a door writes reaches the file when the door closes it: the file's content
// is then replaced in one step by everything the door wrote since it created the file. A file
// closed by two doors holds the lines of the one that closed it last.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos/files.h"
#include "platform/pstring.h"

struct ApplicationFile {
  PString<79> name;  // the file layer uses at most 79 characters of a name
  dos::Handle handle = 0xFFFF;
  std::string written;  // every line written since the file was created, line ends included
};

// Creates the file, or empties an existing one of that name.
void CreateApplicationFile(ApplicationFile& file, std::string_view name);
// Closes the file and opens it again positioned at its end.
void ReopenForAppend(ApplicationFile& file);
// Writes one line and its CR LF.
void WriteFileLine(ApplicationFile& file, std::string_view line);
void CloseApplicationFile(ApplicationFile& file);

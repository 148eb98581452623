// The archive of reports: every report a door wrote on any node, appended after the call.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

// The report file as it stood before the door ran, to tell afterwards whether the door wrote it.
struct ReportMark {
  bool exists = false;
  struct stat st {};
};

ReportMark MarkReport(const std::string& path);

// The report's content when the door wrote one since `before`: the file changed and holds
// more than blanks. None when it did not.
std::optional<std::string> NewReport(const std::string& path, const ReportMark& before);

// Whether the launcher may append to `archive` (or make it in its directory): checked before
// the door runs, so that a report is never left for the next call on the node to empty.
bool ArchiveWritable(const std::string& archive, std::string& error);

// Appends one header line (date and time, node, caller) and the report to `archive`, under an
// exclusive lock that other launchers honour, whole or not at all: a write that fails leaves
// the archive as it was.
bool ArchiveReport(const std::string& archive, const std::string& header, const std::string& report,
                   std::string& error);

// The header line: "=== YYYY-MM-DD HH:MM:SS  node N  CALLER ===" and a line end.
std::string ArchiveHeader(long node, const std::string& caller);

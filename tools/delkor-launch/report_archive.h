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

// Appends one header line (date and time, node, caller) and the report to `archive`, under an
// exclusive lock that other launchers honour, whole or not at all: a write that fails leaves
// the archive as it was.
bool ArchiveReport(const std::string& archive, const std::string& header, const std::string& report,
                   std::string& error);

// The header line: "=== YYYY-MM-DD HH:MM:SS  node N  CALLER ===" and a line end.
std::string ArchiveHeader(long node, const std::string& caller);

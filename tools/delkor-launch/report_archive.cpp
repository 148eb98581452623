// Appending to the archive: one locked append per report, undone when it fails part-way.
#include "tools/delkor-launch/report_archive.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "tools/delkor-drop/host_file.h"

namespace {

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

bool Changed(const struct stat& a, const struct stat& b) {
  return a.st_ino != b.st_ino || a.st_dev != b.st_dev || a.st_size != b.st_size ||
         a.st_mtim.tv_sec != b.st_mtim.tv_sec || a.st_mtim.tv_nsec != b.st_mtim.tv_nsec;
}

}  // namespace

ReportMark MarkReport(const std::string& path) {
  ReportMark mark;
  mark.exists = stat(path.c_str(), &mark.st) == 0;
  return mark;
}

std::optional<std::string> NewReport(const std::string& path, const ReportMark& before) {
  const ReportMark after = MarkReport(path);
  if (!after.exists || after.st.st_size == 0) return std::nullopt;
  if (before.exists && !Changed(before.st, after.st)) return std::nullopt;
  std::vector<uint8_t> data;
  std::string ignored;
  if (!ReadWholeFile(path, data, ignored)) return std::nullopt;
  std::string report(data.begin(), data.end());
  // A door starts its file before the caller answers (the apply door with two blank lines):
  // a file of blanks is a call that ended before its report.
  if (report.find_first_not_of(" \t\r\n") == std::string::npos) return std::nullopt;
  return report;
}

bool ArchiveWritable(const std::string& archive, std::string& error) {
  const size_t slash = archive.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : archive.substr(0, slash + 1);
  const bool exists = access(archive.c_str(), F_OK) == 0;
  if (exists ? access(archive.c_str(), W_OK) == 0 : access(dir.c_str(), W_OK | X_OK) == 0) {
    return true;
  }
  error = "the archive " + archive +
          " cannot be written: " + (exists ? "" : "its directory " + dir + ": ") +
          std::strerror(errno);
  return false;
}

bool ArchiveReport(const std::string& archive, const std::string& header, const std::string& report,
                   std::string& error) {
  std::string entry = header + report;
  if (!entry.ends_with('\n')) entry += "\r\n";
  const int fd = open(archive.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = archive + ": " + std::strerror(errno);
    return false;
  }
  bool ok = flock(fd, LOCK_EX) == 0;
  const off_t before = ok ? lseek(fd, 0, SEEK_END) : -1;
  ok = ok && before >= 0 && WriteAll(fd, entry) && fsync(fd) == 0;
  if (!ok) {
    error = archive + ": " + std::strerror(errno);
    if (before >= 0 && ftruncate(fd, before) != 0) error += " (and it could not be cut back)";
  }
  close(fd);  // drops the lock
  return ok;
}

std::string ArchiveHeader(long node, const std::string& caller) {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char date[32];
  strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
  return "=== " + std::string(date) + "  node " + std::to_string(node) + "  " + caller + " ===\r\n";
}

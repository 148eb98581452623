// File reading, and replacement through a new file renamed over the old one.
#include "tools/delkor-drop/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/host/replace_file.h"

namespace {

std::string Reason(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

bool Fail(std::string& error, std::string reason) {
  error = std::move(reason);
  return false;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file is made with the permissions the umask allows, like any other the sysop makes.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Fills the new file and puts it in place, with the old file's permissions and, where this
// user may give it, its owner.
bool FillAndCommit(host::Replacement& r, const std::vector<uint8_t>& data, bool create,
                   std::string& error) {
  struct stat old {};
  const bool exists = stat(r.path.c_str(), &old) == 0;
  if (create && exists) return Fail(error, r.path + ": already exists");
  if (!exists) old.st_mode = NewFileMode();
  if (!host::WriteReplacement(r, data.data(), data.size())) return Fail(error, Reason(r.temp));
  if (!host::TakeOverMode(r, old, exists) && errno != EPERM) return Fail(error, Reason(r.temp));
  if (!host::CommitReplacement(r, create)) return Fail(error, Reason(r.path));
  return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(error, Reason(path));
  data.clear();
  uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = Reason(path);
      close(fd);
      return false;
    }
    if (n == 0) break;
    data.insert(data.end(), buffer, buffer + n);
  }
  close(fd);
  return true;
}

bool ReplaceFile(const std::string& linkOrPath, const std::vector<uint8_t>& data, bool create,
                 std::string& error) {
  // A file reached through a symbolic link is replaced where it lies; the link stays.
  const std::string path = create ? linkOrPath : host::FileBehind(linkOrPath);
  host::Replacement r;
  if (!host::BeginReplacement(path, r)) return Fail(error, Reason(DirectoryOf(path)));
  const bool placed = FillAndCommit(r, data, create, error);
  host::EndReplacement(r);
  return placed;
}

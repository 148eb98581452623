// File reading and the temp-file-and-rename replacement.
#include "tools/delkor-drop/host_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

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

bool WriteAll(int fd, const std::vector<uint8_t>& data) {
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

std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string resolved(real);
  free(real);
  return resolved;
}

// A new file is made with the permissions the umask allows, like any other the sysop makes.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Fills the temp file and puts it in place. Pre: the temp file is open as `fd`.
bool FillAndRename(int fd, const std::string& temp, const std::string& path,
                   const std::vector<uint8_t>& data, bool create, std::string& error) {
  struct stat old {};
  const bool exists = stat(path.c_str(), &old) == 0;
  if (create && exists) return Fail(error, path + ": already exists");
  if (!WriteAll(fd, data)) return Fail(error, Reason(temp));
  if (fchmod(fd, exists ? (old.st_mode & 07777) : NewFileMode()) != 0) {
    return Fail(error, Reason(temp));
  }
  if (exists && fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM) {
    return Fail(error, Reason(temp));
  }
  if (fsync(fd) != 0) return Fail(error, Reason(temp));
  const int renamed =
      create ? renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE)
             : rename(temp.c_str(), path.c_str());
  if (renamed != 0) return Fail(error, Reason(path));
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
  const std::string path = create ? linkOrPath : RealPath(linkOrPath);
  const std::string dir = DirectoryOf(path);
  std::string temp = dir + "/.delkor-drop.XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return Fail(error, Reason(dir));
  const bool placed = FillAndRename(fd, temp, path, data, create, error);
  close(fd);
  if (!placed) {
    unlink(temp.c_str());
    return false;
  }
  // The rename itself is on disk only once the directory is.
  const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

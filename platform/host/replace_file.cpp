#include "platform/host/replace_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace host {

namespace {

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SyncDirectory(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

std::string FileBehind(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string resolved(real);
  free(real);
  return resolved;
}

bool BeginReplacement(const std::string& path, Replacement& r) {
  r.path = path;
  // Hidden, and named after the file it replaces, so a sysop who finds one left by a program
  // that was killed knows what it was.
  r.temp = DirectoryOf(path) + "/." + NameOf(path) + ".XXXXXX";
  r.fd = mkostemp(r.temp.data(), O_CLOEXEC);
  if (r.fd < 0) r.temp.clear();
  return r.fd >= 0;
}

bool WriteReplacement(Replacement& r, const void* data, size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(r.fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

bool TakeOverMode(Replacement& r, const struct stat& like, bool owner) {
  if (fchmod(r.fd, like.st_mode & 07777) != 0) return false;
  if (!owner) return true;
  struct stat now {};
  if (fstat(r.fd, &now) != 0) return false;
  if (now.st_uid == like.st_uid && now.st_gid == like.st_gid) return true;
  if (fchown(r.fd, like.st_uid, like.st_gid) != 0) return false;
  // Giving a file away clears its set-id bits; they are put back as the old file had them.
  return fchmod(r.fd, like.st_mode & 07777) == 0;
}

bool CommitReplacement(Replacement& r, bool noReplace) {
  if (fsync(r.fd) != 0) return false;
  const int renamed =
      noReplace ? renameat2(AT_FDCWD, r.temp.c_str(), AT_FDCWD, r.path.c_str(), RENAME_NOREPLACE)
                : rename(r.temp.c_str(), r.path.c_str());
  if (renamed != 0) return false;
  r.temp.clear();
  SyncDirectory(DirectoryOf(r.path));
  return true;
}

void EndReplacement(Replacement& r) {
  if (!r.temp.empty()) unlink(r.temp.c_str());
  r.temp.clear();
  if (r.fd >= 0) close(r.fd);
  r.fd = -1;
}

}  // namespace host

#include "platform/dos/host_attributes.h"

#include <unistd.h>

#include <vector>

#include "platform/dos/files.h"

namespace dos {

namespace {

bool InGroup(gid_t gid) {
  if (gid == getegid()) return true;
  std::vector<gid_t> groups(size_t(getgroups(0, nullptr)));
  int count = getgroups(int(groups.size()), groups.data());
  for (int i = 0; i < count; ++i) {
    if (groups[size_t(i)] == gid) return true;
  }
  return false;
}

// The three permission bits (read, write, search) of the class that applies to this process.
// By the bits alone, as for files: a directory the owner made unwritable is read-only also for
// a door run as root, which the host would let write there.
mode_t OwnPermissions(const struct stat& st) {
  if (st.st_uid == geteuid()) return (st.st_mode >> 6) & 7;
  if (InGroup(st.st_gid)) return (st.st_mode >> 3) & 7;
  return st.st_mode & 7;
}

}  // namespace

bool HostReadOnly(const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) return (st.st_mode & 0222) == 0;
  constexpr mode_t kWriteAndSearch = 3;
  return (OwnPermissions(st) & kWriteAndSearch) != kWriteAndSearch;
}

uint8_t HostAttributes(const struct stat& st) {
  uint8_t attr = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
  if (HostReadOnly(st)) attr |= kAttrReadOnly;
  return attr;
}

}  // namespace dos

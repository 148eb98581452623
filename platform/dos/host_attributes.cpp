#include "platform/dos/host_attributes.h"

#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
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

constexpr int64_t kNetworkFileSystems[] = {
    NFS_SUPER_MAGIC, SMB_SUPER_MAGIC,  CIFS_SUPER_MAGIC, SMB2_SUPER_MAGIC, AFS_SUPER_MAGIC,
    AFS_FS_MAGIC,    CODA_SUPER_MAGIC, NCP_SUPER_MAGIC,  V9FS_MAGIC,       CEPH_SUPER_MAGIC};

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

bool NetworkFileSystem(int64_t type) {
  // f_type is a signed word on some hosts: the magic number is its low 32 bits.
  int64_t magic = type & 0xFFFFFFFF;
  return std::find(std::begin(kNetworkFileSystems), std::end(kNetworkFileSystems), magic) !=
         std::end(kNetworkFileSystems);
}

bool HostRemote(int fd) {
  struct statfs fs;
  return fstatfs(fd, &fs) == 0 && NetworkFileSystem(int64_t(fs.f_type));
}

}  // namespace dos

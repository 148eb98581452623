// The attributes DOS shows for a host file or directory, from what the host holds: the
// directory bit, the archive bit on every file, read-only where the door cannot write, and
// whether the file lies on a network drive.
#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace dos {

// A file with no write permission for anyone; a directory this process may not add entries
// to, by the permission bits of its owner, group or others, whichever class applies to us.
bool HostReadOnly(const struct stat& st);

// kAttrDirectory or kAttrArchive, with kAttrReadOnly as HostReadOnly gives it.
uint8_t HostAttributes(const struct stat& st);

// Whether a file system type (statfs's f_type) reaches its files over a network: NFS, SMB,
// AFS, Coda, NCP, 9P, Ceph. A FUSE file system may be either and counts as local.
bool NetworkFileSystem(int64_t type);
// Whether the host file open on `fd` lies on such a file system: DOS's remote file.
bool HostRemote(int fd);

}  // namespace dos

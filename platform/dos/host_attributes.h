// The attributes DOS shows for a host file or directory, from what the host holds: the
// directory bit, the archive bit on every file, and read-only where the door cannot write.
#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace dos {

// A file with no write permission for anyone; a directory this process may not add entries
// to, by the permission bits of its owner, group or others, whichever class applies to us.
bool HostReadOnly(const struct stat& st);

// kAttrDirectory or kAttrArchive, with kAttrReadOnly as HostReadOnly gives it.
uint8_t HostAttributes(const struct stat& st);

}  // namespace dos

// The sharing modes of open files, held between every program on this host.
//
// Each open of a file keeps a descriptor of its own (an open file description) that holds
// shared OFD locks on marker bytes far beyond any real file size, one marker for each thing
// the open stands for: "reads", "writes", "denies read", "denies write", "compatibility mode",
// "sharing mode". A new open looks at the markers others hold and takes its own while it holds
// flock() on the same description, so look-and-take is atomic between processes. The kernel
// drops the markers when the handle closes or the process dies. Locks of one description
// conflict with those of every other, so two handles of one program are checked like two
// programs.
#pragma once

#include <cstdint>
#include <string>

namespace dos {

// What a check found.
enum class ShareResult {
  kGranted,
  kRefused,        // error 32
  kCompatRefused,  // a compatibility-mode open meets a sharing-mode open: DOS asks int 24h
};

struct ShareHold {
  int fd = -1;  // the description holding the markers; -1 when none
};

// Checks the open-mode byte `mode` against every other open of the host file and, when
// granted, records it in `hold`. A compatibility-mode open for reading of a read-only file is
// taken as deny-write, as DOS does. A file the host does not let us read carries no markers
// and is always granted.
ShareResult AcquireShare(const std::string& hostPath, uint8_t mode, bool readOnlyFile,
                         ShareHold& hold);
void ReleaseShare(ShareHold& hold);

// Runs `action` (delete, rename) unless the file is open anywhere, and returns its DOS error;
// error 32 when the file is open.
uint16_t IfNotOpen(const std::string& hostPath, uint16_t (*action)(const std::string&, const void*),
                   const void* context);

}  // namespace dos

/*
 * Decides whether opens of a host file can coexist by probing and setting one-byte locks.
 * AcquireShare and IfNotOpen share one order: open a descriptor, Guard it, probe with Held, act,
 * Unguard. A granted open keeps its descriptor in the ShareHold, because closing it is what drops
 * the markers.
 */
#include "platform/dos/sharing.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace dos {

namespace {

// Markers lie at 2^62 to 2^62 + 5, which still fits a signed 64-bit off_t.
constexpr off_t kMarkerBase = off_t(1) << 62;
enum Marker { kReads, kWrites, kDeniesRead, kDeniesWrite, kCompat, kSharing };

// A lock of the given type on the one byte that stands for a marker.
struct flock MarkerLock(short type, Marker marker) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kMarkerBase + marker;
  lock.l_len = 1;
  return lock;
}

// Whether some other description holds a marker. F_GETLK (not F_OFD_GETLK) asks: it sees OFD
// locks of every description, and this program holds no process-owned locks that it would
// leave out.
bool Held(int fd, Marker marker) {
  // Probing as a writer conflicts with the shared locks that Take sets; a read probe would never
  // see them.
  struct flock probe = MarkerLock(F_WRLCK, marker);
  if (fcntl(fd, F_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

bool Take(int fd, Marker marker) {
  struct flock lock = MarkerLock(F_RDLCK, marker);
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

int OpenForMarkers(const std::string& hostPath) {
  // O_CLOEXEC keeps an exec'd program from inheriting the description and holding its markers;
  // O_NONBLOCK keeps a FIFO from stalling the open.
  return open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

void Guard(int fd) {
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

void Unguard(int fd) {
  flock(fd, LOCK_UN);
}

}  // namespace

ShareResult AcquireShare(const std::string& hostPath, uint8_t mode, bool readOnlyFile,
                         ShareHold& hold) {
  hold.fd = -1;
  uint8_t access = mode & 0x07;
  uint8_t sharing = mode & 0x70;
  // Mode 0x00 thus takes kSharing, kReads and kDeniesWrite instead of kCompat, so two such readers
  // coexist.
  if (sharing == 0x00 && access == 0 && readOnlyFile) sharing = 0x20;
  bool compat = sharing == 0x00;
  bool reads = access != 1, writes = access != 0;
  bool deniesRead = sharing == 0x10 || sharing == 0x30;
  bool deniesWrite = sharing == 0x10 || sharing == 0x20;

  int fd = OpenForMarkers(hostPath);
  if (fd < 0) return ShareResult::kGranted;
  Guard(fd);
  ShareResult result = ShareResult::kGranted;
  if (compat) {
    // Compatibility opens ignore each other's access and look only for a sharing-mode holder.
    if (Held(fd, kSharing)) result = ShareResult::kCompatRefused;
  } else if (Held(fd, kCompat) || (reads && Held(fd, kDeniesRead)) ||
             (writes && Held(fd, kDeniesWrite)) || (deniesRead && Held(fd, kReads)) ||
             (deniesWrite && Held(fd, kWrites))) {
    result = ShareResult::kRefused;
  }
  if (result == ShareResult::kGranted) {
    bool taken = Take(fd, compat ? kCompat : kSharing);
    if (reads) taken = taken && Take(fd, kReads);
    if (writes) taken = taken && Take(fd, kWrites);
    if (deniesRead) taken = taken && Take(fd, kDeniesRead);
    if (deniesWrite) taken = taken && Take(fd, kDeniesWrite);
    if (!taken) result = ShareResult::kRefused;  // the host ran out of locks
  }
  // The descriptor stays open after a grant, so without this the next Guard on the file would
  // block.
  Unguard(fd);
  if (result != ShareResult::kGranted) {
    close(fd);
  } else {
    hold.fd = fd;
  }
  return result;
}

void ReleaseShare(ShareHold& hold) {
  if (hold.fd >= 0) close(hold.fd);
  hold.fd = -1;
}

uint16_t IfNotOpen(const std::string& hostPath, uint16_t (*action)(const std::string&, const void*),
                   const void* context) {
  int fd = OpenForMarkers(hostPath);
  if (fd < 0) return action(hostPath, context);
  Guard(fd);
  bool open = Held(fd, kCompat) || Held(fd, kSharing);
  // The action runs under the guard, so no AcquireShare on this file can slip in after the check.
  uint16_t error = open ? 32 : action(hostPath, context);
  Unguard(fd);
  close(fd);
  return error;
}

}  // namespace dos

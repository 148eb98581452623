#include "platform/dos/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <string>

#include "platform/dos/con_device.h"
#include "platform/dos/devices.h"
#include "platform/dos/errors.h"
#include "platform/dos/host_attributes.h"
#include "platform/dos/paths.h"
#include "platform/dos/program_end.h"
#include "platform/dos/psp.h"
#include "platform/dos/sharing.h"
#include "platform/host/replace_file.h"
#include "platform/pc/machine.h"

namespace dos {

uint8_t FileMode = 2;

namespace {

struct HandleEntry {
  bool open = false;
  HandleKind kind = HandleKind::kFile;
  int fd = -1;
  uint8_t mode = 0;  // the open-mode byte
  ShareHold share;
  std::string path;  // the host file it was opened as
  int port = 0;      // COMn of a serial device
  int users = 0;     // handles of the handle tables that refer to it
};

// DOS's table of open files; a program's handle table (in its PSP) holds indexes into it.
constexpr int kOpenFiles = 40;
std::array<HandleEntry, kOpenFiles> files;

// The handle table entry of `handle` in the current PSP's table; null beyond its count.
uint8_t* HandleSlot(Handle handle) {
  uint16_t psp = CurrentPsp();
  if (handle >= pc::Peek16(psp, kPspHandleCount)) return nullptr;
  pc::FarPtr table = pc::Peek32(psp, kPspHandleTable);
  return pc::M().Memory() + pc::Linear(pc::SegOf(table), uint16_t(pc::OffOf(table) + handle));
}

HandleEntry* Entry(Handle handle) {
  uint8_t* slot = HandleSlot(handle);
  if (!slot || *slot >= kOpenFiles || !files[*slot].open) return nullptr;
  return &files[*slot];
}

// A closed entry of the handle table, or -1.
int FreeHandle() {
  for (Handle h = 0;; ++h) {
    uint8_t* slot = HandleSlot(h);
    if (!slot) return -1;
    if (*slot == kHandleClosed) return h;
  }
}

int FreeFile() {
  for (int i = 0; i < kOpenFiles; ++i) {
    if (!files[i].open) return i;
  }
  return -1;
}

// Lets go of one use of an open file; the last closes it.
void Release(HandleEntry& e) {
  if (--e.users > 0) return;
  ReleaseShare(e.share);
  if (e.kind == HandleKind::kFile) close(e.fd);
  e = HandleEntry{};
}

// Puts an open file in a new handle; false when the tables are full (nothing is taken).
bool Bind(HandleEntry entry, Handle& handle) {
  int h = FreeHandle(), f = FreeFile();
  if (h < 0 || f < 0) return false;
  entry.open = true;
  entry.users = 1;
  files[f] = std::move(entry);
  *HandleSlot(Handle(h)) = uint8_t(f);
  handle = Handle(h);
  return true;
}

bool Reads(const HandleEntry& e) {
  return (e.mode & 0x07) != kAccessWrite;
}
bool Writes(const HandleEntry& e) {
  return (e.mode & 0x07) != kAccessRead;
}

uint16_t ErrorOf(int error) {
  switch (error) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    default:
      return kAccessDenied;
  }
}

// Records an open in the sharing markers. A compatibility-mode open that meets a sharing-mode
// open is a critical error in DOS (sharing violation, DI = 0Dh): Retry checks again, Abort
// ends the program, Fail (the default) and Ignore fail the open with error 32.
uint16_t Share(const HostPath& path, uint8_t mode, bool readOnly, ShareHold& hold) {
  for (;;) {
    ShareResult result = AcquireShare(path.path, mode, readOnly, hold);
    if (result == ShareResult::kGranted) return kOk;
    if (result == ShareResult::kRefused) return kSharingViolation;
    uint8_t action = CriticalError(0x18, path.drive, 0x0D);
    if (action == 2) Halt(0);
    if (action != 1) return kSharingViolation;
  }
}

bool SameFile(int a, int b) {
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Opens the host file and records the open in its sharing markers. A file replaced under the
// name between the two steps (another program put a new one in its place) is opened again, so
// the descriptor and the markers always stand for the same file.
uint16_t OpenShared(const HostPath& path, int flags, uint8_t mode, bool readOnly, int& fd,
                    ShareHold& hold) {
  for (;;) {
    fd = open(path.path.c_str(), flags, 0666);
    if (fd < 0) return errno == EEXIST ? kFileExists : ErrorOf(errno);
    if (uint16_t error = Share(path, mode, readOnly, hold)) {
      close(fd);
      return error;
    }
    if (hold.fd < 0 || SameFile(fd, hold.fd)) return kOk;
    ReleaseShare(hold);
    close(fd);
  }
}

uint16_t TakeHandle(int fd, uint8_t mode, ShareHold hold, const HostPath& path, Handle& handle) {
  HandleEntry e;
  e.kind = HandleKind::kFile;
  e.fd = fd;
  e.mode = mode;
  e.share = hold;
  e.path = path.path;
  if (Bind(e, handle)) return kOk;
  ReleaseShare(hold);
  close(fd);
  return kTooManyOpenFiles;
}

bool HasRoom() {
  return FreeHandle() >= 0 && FreeFile() >= 0;
}

// Opens a device by its name (CON, NUL, AUX, PRN, COM1-COM4).
uint16_t OpenDevice(const Device& device, uint8_t mode, Handle& handle) {
  HandleEntry e;
  e.kind = device.kind;
  e.mode = mode;
  e.port = device.port;
  return Bind(e, handle) ? kOk : kTooManyOpenFiles;
}

uint16_t CreateFile(std::string_view name, uint16_t attr, bool mustBeNew, Handle& handle) {
  if (attr & (kAttrDirectory | kAttrVolume)) return kAccessDenied;
  if (Device device; DeviceNamed(name, device)) {
    return OpenDevice(device, kAccessReadWrite, handle);
  }
  HostPath path;
  if (uint16_t error = ResolvePath(name, Need::kParent, path)) return error;
  if (path.exists) {
    if (mustBeNew) return kFileExists;
    struct stat st;
    if (path.isDirectory || stat(path.path.c_str(), &st) != 0 || HostReadOnly(st)) {
      return kAccessDenied;
    }
  }
  if (!HasRoom()) return kTooManyOpenFiles;
  int flags = O_RDWR | O_CREAT | O_CLOEXEC | (mustBeNew ? O_EXCL : 0);
  int fd = -1;
  ShareHold hold;
  // The file is emptied only once the open is granted, so a refused create loses nothing.
  const uint8_t mode = kAccessReadWrite | kShareCompat;
  if (uint16_t error = OpenShared(path, flags, mode, false, fd, hold)) return error;
  if (ftruncate(fd, 0) != 0) {
    ReleaseShare(hold);
    close(fd);
    return kAccessDenied;
  }
  if (attr & kAttrReadOnly) {
    struct stat st;
    if (fstat(fd, &st) == 0) fchmod(fd, st.st_mode & ~0222);
  }
  return TakeHandle(fd, mode, hold, path, handle);
}

// The whole content of an open file.
bool ReadAll(int fd, std::string& bytes) {
  bytes.clear();
  char buffer[16384];
  for (off_t at = 0;;) {
    ssize_t n = pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(buffer, size_t(n));
    at += n;
  }
}

bool WriteAllAt(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

enum class Replaced { kYes, kDiskFull, kNotThisWay };

// Puts `content` in place of the handle's file through a new file renamed over it. Only a
// file with one name whose permissions and owner the new file can take is replaced so: a
// rename would part a file from its other names and could not keep an owner this program may
// not give. The new file carries the handle's sharing markers before it takes the name, so
// other programs find the file held throughout; the handle then goes on with the new file.
Replaced ReplaceThroughNewFile(HandleEntry& e, const std::string& content) {
  const std::string path = host::FileBehind(e.path);
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    return Replaced::kNotThisWay;
  }
  host::Replacement r;
  if (!host::BeginReplacement(path, r)) return Replaced::kNotThisWay;
  Replaced result = Replaced::kNotThisWay;
  ShareHold hold;
  if (!host::WriteReplacement(r, content.data(), content.size())) {
    result = Replaced::kDiskFull;
  } else if (host::TakeOverMode(r, st, true) &&
             AcquireShare(r.temp, e.mode, false, hold) == ShareResult::kGranted) {
    if (host::CommitReplacement(r, false)) {
      ReleaseShare(e.share);
      close(e.fd);
      e.fd = r.fd;
      e.share = hold;
      r.fd = -1;
      result = Replaced::kYes;
    } else {
      ReleaseShare(hold);
    }
  }
  host::EndReplacement(r);
  return result;
}

// Writes `content` over the file in place; when the disk takes less, the old content (when
// the file could be read) is put back (it needs no new room: it covers only bytes the file
// held) and the file keeps its old length.
bool WriteInPlace(int fd, const std::string& content, const std::string* old) {
  if (WriteAllAt(fd, content)) return ftruncate(fd, off_t(content.size())) == 0;
  // Putting the old content and length back is the best that can be done: the write has
  // failed whether or not that works.
  if (old && WriteAllAt(fd, *old) && ftruncate(fd, off_t(old->size())) != 0) {
    // The length stays as the failed write left it.
  }
  return false;
}

uint16_t Unlink(const std::string& hostPath, const void*) {
  return unlink(hostPath.c_str()) == 0 ? kOk : ErrorOf(errno);
}

uint16_t RenameTo(const std::string& hostPath, const void* target) {
  const auto& to = *static_cast<const std::string*>(target);
  return rename(hostPath.c_str(), to.c_str()) == 0 ? kOk : ErrorOf(errno);
}

}  // namespace

uint16_t Create(std::string_view name, uint16_t attr, Handle& handle) {
  return Report(CreateFile(name, attr, false, handle));
}

uint16_t CreateNew(std::string_view name, uint16_t attr, Handle& handle) {
  return Report(CreateFile(name, attr, true, handle));
}

uint16_t Open(std::string_view name, uint8_t mode, Handle& handle) {
  uint8_t access = mode & 0x07;
  if (access > kAccessReadWrite || (mode & 0x08) || (mode & 0x70) > kDenyNone) {
    return Report(kInvalidAccessCode);
  }
  if (Device device; DeviceNamed(name, device)) {
    return Report(OpenDevice(device, mode, handle));
  }
  HostPath path;
  if (uint16_t error = ResolvePath(name, Need::kExisting, path)) return Report(error);
  struct stat st;
  if (path.isDirectory || stat(path.path.c_str(), &st) != 0) return Report(kAccessDenied);
  bool readOnly = HostReadOnly(st);
  if (readOnly && access != kAccessRead) return Report(kAccessDenied);
  if (!HasRoom()) return Report(kTooManyOpenFiles);
  // A handle that writes is opened for reading as well where the host allows it, so that
  // ReplaceContent can read what it keeps and puts back.
  int flags = access == kAccessRead ? O_RDONLY : O_RDWR;
  if (access == kAccessWrite && ::access(path.path.c_str(), R_OK) != 0) flags = O_WRONLY;
  int fd = -1;
  ShareHold hold;
  if (uint16_t error = OpenShared(path, flags | O_CLOEXEC, mode, readOnly, fd, hold)) {
    return Report(error);
  }
  return Report(TakeHandle(fd, mode, hold, path, handle));
}

uint16_t Close(Handle handle) {
  HandleEntry* e = Entry(handle);
  if (!e) return Report(kInvalidHandle);
  *HandleSlot(handle) = kHandleClosed;
  Release(*e);
  return Report(kOk);
}

uint16_t Duplicate(Handle handle, Handle& copy) {
  HandleEntry* e = Entry(handle);
  if (!e) return Report(kInvalidHandle);
  int h = FreeHandle();
  if (h < 0) return Report(kTooManyOpenFiles);
  *HandleSlot(Handle(h)) = *HandleSlot(handle);
  ++e->users;
  copy = Handle(h);
  return Report(kOk);
}

uint16_t ForceDuplicate(Handle handle, Handle target) {
  HandleEntry* e = Entry(handle);
  if (!e || !HandleSlot(target)) return Report(kInvalidHandle);
  if (target == handle) return Report(kOk);
  if (Entry(target)) Close(target);
  *HandleSlot(target) = *HandleSlot(handle);
  ++e->users;
  return Report(kOk);
}

HandleTarget TargetOf(Handle handle) {
  HandleEntry* e = Entry(handle);
  if (!e) return {};
  return {true, e->kind, e->fd, e->port, Reads(*e), Writes(*e), bool(e->mode & kNoInherit)};
}

uint16_t Read(Handle handle, void* buffer, uint16_t count, uint16_t& done) {
  done = 0;
  HandleEntry* e = Entry(handle);
  if (!e) return Report(kInvalidHandle);
  if (!Reads(*e)) return Report(kAccessDenied);
  if (e->kind == HandleKind::kNull) return Report(kOk);
  auto* bytes = static_cast<uint8_t*>(buffer);
  if (e->kind == HandleKind::kConsole) {
    done = ConRead(bytes, count);
    return Report(kOk);
  }
  if (e->kind == HandleKind::kComPort) {
    done = ComRead(e->port, bytes, count);
    return Report(kOk);
  }
  while (done < count) {
    ssize_t n = read(e->fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Report(done ? kOk : kReadFault);
    if (n == 0) break;
    done = uint16_t(done + n);
    if (e->kind == HandleKind::kHostStream) break;  // a line at a time, as CON reads
  }
  return Report(kOk);
}

uint16_t Write(Handle handle, const void* buffer, uint16_t count, uint16_t& done) {
  done = 0;
  HandleEntry* e = Entry(handle);
  if (!e) return Report(kInvalidHandle);
  if (!Writes(*e)) return Report(kAccessDenied);
  if (e->kind == HandleKind::kNull) {
    done = count;
    return Report(kOk);
  }
  if (count == 0) {
    if (e->kind != HandleKind::kFile) return Report(kOk);
    off_t at = lseek(e->fd, 0, SEEK_CUR);
    return Report(at >= 0 && ftruncate(e->fd, at) == 0 ? kOk : kAccessDenied);
  }
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  if (e->kind == HandleKind::kConsole) {
    ConWrite(bytes, count);
    done = count;
    return Report(kOk);
  }
  if (e->kind == HandleKind::kComPort) {
    done = ComWrite(e->port, bytes, count);
    return Report(kOk);
  }
  while (done < count) {
    ssize_t n = write(e->fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // A full disk is a short count without an error, as DOS reports it.
    if (n < 0 && (errno == ENOSPC || errno == EFBIG)) break;
    if (n < 0) return Report(done ? kOk : kWriteFault);
    done = uint16_t(done + n);
  }
  return Report(kOk);
}

uint16_t ReplaceContent(Handle handle, const void* buffer, uint16_t count, bool keepTail,
                        uint16_t& done) {
  done = 0;
  HandleEntry* e = Entry(handle);
  if (!e) return Report(kInvalidHandle);
  if (!Writes(*e)) return Report(kAccessDenied);
  if (e->kind != HandleKind::kFile) return Write(handle, buffer, count, done);
  // A file the host lets this program write but not read can still be replaced whole.
  std::string old;
  const bool oldKnown = ReadAll(e->fd, old);
  if (!oldKnown && keepTail) return Report(kAccessDenied);
  std::string content(static_cast<const char*>(buffer), count);
  if (keepTail && old.size() > count) content.append(old, count);
  Replaced replaced = ReplaceThroughNewFile(*e, content);
  if (replaced == Replaced::kDiskFull) return Report(kOk);
  if (replaced == Replaced::kNotThisWay &&
      !WriteInPlace(e->fd, content, oldKnown ? &old : nullptr)) {
    return Report(kOk);
  }
  lseek(e->fd, count, SEEK_SET);
  done = count;
  return Report(kOk);
}

uint16_t Seek(Handle handle, int32_t offset, uint8_t origin, uint32_t& position) {
  position = 0;
  HandleEntry* e = Entry(handle);
  if (!e) return Report(kInvalidHandle);
  if (origin > kSeekEnd) return Report(kInvalidFunction);
  if (e->kind != HandleKind::kFile) return Report(kOk);
  int64_t base = 0;
  if (origin == kSeekCurrent) {
    base = lseek(e->fd, 0, SEEK_CUR);
  } else if (origin == kSeekEnd) {
    struct stat st;
    base = fstat(e->fd, &st) == 0 ? st.st_size : -1;
  }
  if (base < 0) return Report(kAccessDenied);
  // DOS keeps the pointer as a 32-bit number: a move before the start wraps around.
  int64_t delta = origin == kSeekStart ? int64_t(uint32_t(offset)) : int64_t(offset);
  uint32_t target = uint32_t(base + delta);
  if (lseek(e->fd, off_t(target), SEEK_SET) < 0) return Report(kAccessDenied);
  position = target;
  return Report(kOk);
}

uint16_t Truncate(Handle handle) {
  uint16_t done;
  return Write(handle, nullptr, 0, done);
}

uint16_t Delete(std::string_view name) {
  HostPath path;
  if (uint16_t error = ResolvePath(name, Need::kExisting, path)) return Report(error);
  struct stat st;
  if (path.isDirectory || stat(path.path.c_str(), &st) != 0 || HostReadOnly(st)) {
    return Report(kAccessDenied);
  }
  return Report(IfNotOpen(path.path, Unlink, nullptr));
}

uint16_t Rename(std::string_view from, std::string_view to) {
  HostPath source, target;
  if (uint16_t error = ResolvePath(from, Need::kExisting, source)) return Report(error);
  if (uint16_t error = ResolvePath(to, Need::kParent, target)) return Report(error);
  if (source.drive != target.drive) return Report(kNotSameDevice);
  if (target.exists || source.parts.empty()) return Report(kAccessDenied);
  return Report(IfNotOpen(source.path, RenameTo, &target.path));
}

uint16_t GetAttributes(std::string_view name, uint16_t& attr) {
  attr = 0;
  HostPath path;
  if (uint16_t error = ResolvePath(name, Need::kExisting, path)) return Report(error);
  struct stat st;
  if (stat(path.path.c_str(), &st) != 0) return Report(ErrorOf(errno));
  attr = HostAttributes(st);
  if (!path.parts.empty() && path.parts.back().starts_with('.')) attr |= kAttrHidden;
  return Report(kOk);
}

uint16_t SetAttributes(std::string_view name, uint16_t attr) {
  if (attr & (kAttrDirectory | kAttrVolume)) return Report(kAccessDenied);
  HostPath path;
  if (uint16_t error = ResolvePath(name, Need::kExisting, path)) return Report(error);
  struct stat st;
  if (stat(path.path.c_str(), &st) != 0) return Report(ErrorOf(errno));
  if (S_ISDIR(st.st_mode)) return Report(kOk);  // a host directory holds none of the bits
  // Read-only is "no write permission"; clearing it gives the owner write permission back.
  mode_t mode = (attr & kAttrReadOnly) ? (st.st_mode & ~0222) : (st.st_mode | S_IWUSR);
  if (HostReadOnly(st) != bool(attr & kAttrReadOnly) && chmod(path.path.c_str(), mode) != 0) {
    return Report(kAccessDenied);
  }
  return Report(kOk);
}

uint16_t GetFileTime(Handle handle, uint16_t& time, uint16_t& date) {
  time = date = 0;
  HandleEntry* e = Entry(handle);
  if (!e) return Report(kInvalidHandle);
  struct stat st;
  if (e->kind != HandleKind::kFile || fstat(e->fd, &st) != 0) {
    DosTimeOf(std::time(nullptr), time, date);
  } else {
    DosTimeOf(st.st_mtime, time, date);
  }
  return Report(kOk);
}

void ResetHandles(bool stdioIsCon) {
  for (HandleEntry& e : files) {
    if (!e.open) continue;
    e.users = 1;
    Release(e);
  }
  ConReset();
  uint16_t psp = CurrentPsp();
  pc::Poke16(psp, kPspHandleCount, kMaxHandles);
  pc::Poke32(psp, kPspHandleTable, pc::Far(psp, kPspHandles));
  for (Handle h = 0; h < kMaxHandles; ++h) *HandleSlot(h) = kHandleClosed;
  Handle handle;
  for (int fd = 0; fd <= 2; ++fd) {
    // A terminal (the sysop's), the caller's line or a door whose console is elsewhere has
    // CON; a file or pipe the host redirected the program to stays that file or pipe, as
    // under DOS.
    HandleEntry e;
    e.kind = stdioIsCon || isatty(fd) ? HandleKind::kConsole : HandleKind::kHostStream;
    e.fd = fd;
    e.mode = fd == 0 ? kAccessRead : kAccessWrite;
    Bind(e, handle);
  }
  for (int i = 0; i < 2; ++i) {
    HandleEntry e;
    e.kind = HandleKind::kNull;
    e.mode = kAccessReadWrite;
    Bind(e, handle);
  }
  Report(kOk);
}

void DosTimeOf(int64_t unixSeconds, uint16_t& time, uint16_t& date) {
  time_t t = time_t(unixSeconds);
  struct tm local {};
  localtime_r(&t, &local);
  if (local.tm_year < 80 || local.tm_year > 80 + 127) {
    time = 0;
    date = (1 << 5) | 1;
    return;
  }
  time = uint16_t((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  date = uint16_t(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

}  // namespace dos

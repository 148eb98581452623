// DOS file handles: create, open with the open-mode byte and its sharing modes, read, write,
// seek, close, delete, rename and attributes. Every call returns a DOS error code (0 =
// success, see errors.h) and never throws; a bad handle, mode byte or seek origin gets the
// error DOS gives for it.
//
// Sharing modes hold between every open of a file on this host: between handles of one
// program and between programs (two door nodes on one directory see each other's deny
// modes), following the DOS SHARE table; a conflict is error 32.
#pragma once

#include <cstdint>
#include <string_view>

namespace dos {

using Handle = uint16_t;

// The standard handles every program starts with.
constexpr Handle kStdIn = 0, kStdOut = 1, kStdErr = 2, kStdAux = 3, kStdPrn = 4;
constexpr int kMaxHandles = 20;  // the handle table of a program's PSP

// The open-mode byte: access in bits 0-2, sharing in bits 4-6, bit 7 "not inherited".
constexpr uint8_t kAccessRead = 0x00, kAccessWrite = 0x01, kAccessReadWrite = 0x02;
constexpr uint8_t kShareCompat = 0x00, kDenyAll = 0x10, kDenyWrite = 0x20, kDenyRead = 0x30,
                  kDenyNone = 0x40;
constexpr uint8_t kNoInherit = 0x80;

// The run-time library's default open mode for its own opens (Reset/Rewrite of typed and
// untyped files): 2 = read/write, compatibility mode.
extern uint8_t FileMode;

// File attribute bits (43h, 3Ch, find). A host file holds read-only (no write permission)
// and directory; hidden is a name beginning with "."; archive is reported for every plain
// file; system and volume label never occur.
constexpr uint16_t kAttrReadOnly = 0x01, kAttrHidden = 0x02, kAttrSystem = 0x04, kAttrVolume = 0x08,
                   kAttrDirectory = 0x10, kAttrArchive = 0x20;

// Seek origins (42h).
constexpr uint8_t kSeekStart = 0, kSeekCurrent = 1, kSeekEnd = 2;

// 3Ch: creates the file or empties an existing one, opened read/write in compatibility mode.
// The existing content is kept when the open is refused for sharing.
uint16_t Create(std::string_view name, uint16_t attr, Handle& handle);
// 5Bh: like Create, but error 80 when the file exists.
uint16_t CreateNew(std::string_view name, uint16_t attr, Handle& handle);
// 3Dh: opens an existing file with an open-mode byte.
uint16_t Open(std::string_view name, uint8_t mode, Handle& handle);
// 3Eh.
uint16_t Close(Handle handle);
// 3Fh: reads up to `count` bytes; `done` < count at the end of the file.
uint16_t Read(Handle handle, void* buffer, uint16_t count, uint16_t& done);
// 40h: writes `count` bytes; a count of 0 cuts or extends the file at the current position.
uint16_t Write(Handle handle, const void* buffer, uint16_t count, uint16_t& done);
// Puts `count` bytes in place of the content of the open file in one step that holds whatever
// happens to the program meanwhile: the file holds either its old content or the new one,
// never a mix. With `keepTail`, what the file holds past `count` bytes stays. The new content
// goes to a new file beside it that takes the name with the old file's permissions and owner,
// and the handle goes on with it, sharing mode included; a symbolic link stays a link to the
// file replaced. A file with several names, or whose owner this program cannot give, is
// written in place instead. A full disk gives `done` = 0 and no error, as DOS reports one,
// and the file keeps its old content; the file pointer ends after the `count` bytes. A handle
// that is not a disk file takes a plain write.
uint16_t ReplaceContent(Handle handle, const void* buffer, uint16_t count, bool keepTail,
                        uint16_t& done);
// 42h: moves the file pointer. Offsets from the start are unsigned, from the current position
// or the end signed; the result is a 32-bit position as DOS keeps it.
uint16_t Seek(Handle handle, int32_t offset, uint8_t origin, uint32_t& position);
// Write of 0 bytes at the current position.
uint16_t Truncate(Handle handle);
// 41h. A file that is open anywhere is refused with error 32.
uint16_t Delete(std::string_view name);
// 56h: renames or moves a file within one drive (error 17 across drives). The new name must
// not exist; a file that is open anywhere is refused with error 32.
uint16_t Rename(std::string_view from, std::string_view to);
// 43h.
uint16_t GetAttributes(std::string_view name, uint16_t& attr);
uint16_t SetAttributes(std::string_view name, uint16_t attr);
// 57h: the DOS date and time words of an open file's last write.
uint16_t GetFileTime(Handle handle, uint16_t& time, uint16_t& date);

// 45h: a second handle for the open file of `handle`, the lowest closed one.
uint16_t Duplicate(Handle handle, Handle& copy);
// 46h: `target` is closed if open and refers to the open file of `handle` from then on.
uint16_t ForceDuplicate(Handle handle, Handle target);

// What a handle of the current program stands for on the host (the loader hands it to a
// child program).
enum class HandleKind { kFile, kHostStream, kConsole, kNull, kComPort };
struct HandleTarget {
  bool open = false;
  HandleKind kind = HandleKind::kNull;
  int fd = -1;   // a file or a host stream
  int port = 0;  // COMn
  bool reads = false, writes = false;
  bool noInherit = false;
};
HandleTarget TargetOf(Handle handle);

// Handles are entries of the current program's handle table (PSP offsets 32h and 34h give
// its size and address), each the number of an open file in DOS's table, 0FFh when closed;
// duplicates share one open file, which closes with the last of them. The device names CON,
// NUL, AUX, PRN and COM1-COM4 open devices wherever they are written, as under DOS.
//
// Closes every handle and opens the standard ones again. 0-2 are CON (the virtual screen and
// keyboard) when the host's descriptor is a terminal, or all three when `stdioIsCon` (the
// caller's line is stdio, or the console is served on a socket: the host's descriptors are
// then the BBS's, never the sysop's), and otherwise the host's standard input, output and
// error as the host redirected them; 3 (AUX) and 4 (PRN) take what is written and read as
// empty.
void ResetHandles(bool stdioIsCon = false);

// The DOS time and date words of a host time (seconds since 1970, UTC), in the host's time
// zone; times before 1980 give 1980-01-01 00:00.
void DosTimeOf(int64_t unixSeconds, uint16_t& time, uint16_t& date);

}  // namespace dos

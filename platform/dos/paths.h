// Drives and paths: drive letters mapped to host directories, the current drive, a current
// directory per drive, and DOS names turned into host paths.
//
// Both "\" and "/" separate names. Names are matched without regard to case against the host
// directory (an exact match wins, then the first match in name order); a file or directory
// that does not exist yet gets the name exactly as the program wrote it, so DOS programs,
// which write upper case, create upper-case host names. Names are not cut to 8.3, so host
// directories with long names stay reachable. "." and ".." are resolved on the names, never
// by the host, and ".." at a drive's root stays at the root: no DOS name reaches outside the
// directory its drive is mapped to (symbolic links the sysop placed inside it are followed).
//
// A drive letter A-Z with no directory mapped takes the critical-error path: int 24h is
// issued through the vector table with AH = 18h (disk error, DOS area, read; Retry and Fail
// allowed), AL = the drive (0 = A) and DI = 2 (drive not ready). Retry tries the drive again,
// Ignore (not allowed) and Fail fail the call with error 83 (fail on INT 24h), Abort ends the
// program through Halt(0) as DOS's terminate does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/pc/machine.h"

namespace dos {

constexpr int kDriveCount = 26;  // A to Z

// Maps drives (letters upper case) to host directories; every other letter is unmapped.
// The current drive becomes the one whose directory holds `hostCwd` (the deepest), its current
// directory the rest of `hostCwd`; with none, the first mapped drive at its root.
void SetDrives(const std::vector<std::pair<char, std::string>>& drives, const std::string& hostCwd);
bool DriveMapped(uint8_t drive);  // 0 = A

// 19h: the current drive, 0 = A.
uint8_t CurrentDrive();
// 0Eh: a mapped drive becomes current; any other is ignored, as DOS does.
void SetCurrentDrive(uint8_t drive);
// 47h: the current directory of a drive (0 = default, 1 = A) without drive and leading "\",
// e.g. "BBS\NODE1" ("" at the root), in the case the host directory has.
uint16_t GetCurrentDir(uint8_t drive, std::string& dir);
// 3Bh.
uint16_t ChangeDir(std::string_view path);
// 39h, 3Ah.
uint16_t MakeDir(std::string_view path);
uint16_t RemoveDir(std::string_view path);

// A DOS name resolved on the host.
struct HostPath {
  std::string path;   // absolute host path
  uint8_t drive = 0;  // 0 = A
  bool exists = false;
  bool isDirectory = false;
  std::string name;                // the last name as written (for "create with the name as given")
  std::vector<std::string> parts;  // the host names below the drive's root, the last included
};
// How much of the name must exist: every part (open), or all but the last (create).
enum class Need { kExisting, kParent };
// Resolves a DOS name. Errors: 2 the last name is missing (kExisting), 3 a directory on the way
// is missing or the name is malformed, 83 an unmapped drive whose critical error failed,
// 15 a drive letter outside A-Z.
uint16_t ResolvePath(std::string_view dosName, Need need, HostPath& out);
// The DOS-style name of a host path ("C:\USR\BIN\X" keeps the host case); a path outside
// every drive comes back with "\" separators and no drive.
std::string DosNameOf(const std::string& hostPath);

// Issues int 24h through the vector table and returns the action the handler chose
// (0 ignore, 1 retry, 2 abort, 3 fail), after the DOS rules for actions that were not allowed.
uint8_t CriticalError(uint8_t ahFlags, uint8_t drive, uint8_t errorCode);
// The default int 24h handler: answers Fail.
void DefaultCriticalHandler(pc::Regs& regs);

}  // namespace dos

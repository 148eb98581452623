// `CheckPath`: splits a DOS file specification into drive, directory, name and extension,
// validates it against the drives and completes it to a full path.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pstring.h"

// `PathCheckResult`: negative values are errors; otherwise flags in bits 0-5 and the DOS
// attribute byte of the entry found (bit 7 dropped) in bits 8-14.
using PathCheckResult = int16_t;

constexpr PathCheckResult kHasWildcard = 0x0001;   // a stored name or extension holds "?" or "*"
constexpr PathCheckResult kHasExtension = 0x0002;  // a "." followed the name
constexpr PathCheckResult kHasName = 0x0004;       // at least one name character was stored
constexpr PathCheckResult kHasPath = 0x0008;       // a directory was given or found
constexpr PathCheckResult kHasDrive = 0x0010;      // the specification began with "X:"
constexpr PathCheckResult kFileFound = 0x0020;     // a file (not a directory) of that name exists
constexpr PathCheckResult kAttrReadOnlyFound = 0x0100;
constexpr PathCheckResult kAttrDirectoryFound = 0x1000;  // also: the specification is a root

constexpr PathCheckResult kBadDrive = -1;        // the drive's current directory cannot be read
constexpr PathCheckResult kBadPath = -2;         // the directory does not exist
constexpr PathCheckResult kBadName = -3;         // a run of leading dots followed by more
constexpr PathCheckResult kBadDriveLetter = -4;  // the character before ":" is no drive letter
constexpr PathCheckResult kPathTooLong = -5;     // the directory exceeds 66 characters
constexpr PathCheckResult kCriticalError = -6;   // DOS raised a critical error meanwhile

// Options bit 0: a program is searched for, so a directory never counts as the named file.
constexpr uint16_t kProgramSearch = 0x0001;

constexpr size_t kMaxDirectory = 66;

// The parts of a checked specification. The directory begins and ends with "\".
struct PathParts {
  PString<2> drive;
  PString<kMaxDirectory> directory;
  PString<8> name;
  PString<4> extension;
  PString<80> fullPath;  // drive + directory + name + extension; empty on error
};

// Without kProgramSearch a directory named in place of a file becomes the directory part.
// int 24h answers "ignore" and only notes the error while the check runs; a drive's current
// directory changed to canonicalise the directory is changed back.
PathCheckResult CheckPath(std::string_view spec, uint16_t options, PathParts& parts);

// DOS error codes as int 21h returns them in AX with the carry flag set (0 = success).
#pragma once

#include <cstdint>

namespace dos {

constexpr uint16_t kOk = 0;
constexpr uint16_t kInvalidFunction = 1;  // also: a seek origin other than 0, 1, 2
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kTooManyOpenFiles = 4;
constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kInvalidHandle = 6;
constexpr uint16_t kArenaTrashed = 7;  // the memory control blocks are destroyed
constexpr uint16_t kInsufficientMemory = 8;
constexpr uint16_t kInvalidBlock = 9;  // no memory control block at that address
constexpr uint16_t kBadEnvironment = 10;
constexpr uint16_t kBadFormat = 11;          // the loader's file is not a program
constexpr uint16_t kInvalidAccessCode = 12;  // a bad open-mode byte
constexpr uint16_t kInvalidData = 13;
constexpr uint16_t kInvalidDrive = 15;
constexpr uint16_t kCurrentDirectory = 16;  // cannot remove the current directory
constexpr uint16_t kNotSameDevice = 17;
constexpr uint16_t kNoMoreFiles = 18;
constexpr uint16_t kWriteFault = 29;
constexpr uint16_t kReadFault = 30;
constexpr uint16_t kSharingViolation = 32;
constexpr uint16_t kFileExists = 80;
constexpr uint16_t kFailOnInt24 = 83;  // the critical-error handler answered Fail

// The error of the last DOS call (0 when it succeeded); int 21h function 59h reports the
// last error that was not 0, as DOS does.
uint16_t LastError();
// Records the outcome of a DOS call and returns it: every call ends with `return Report(e)`.
uint16_t Report(uint16_t error);
// The last error that was not 0 (what function 59h reports).
uint16_t ExtendedError();

}  // namespace dos

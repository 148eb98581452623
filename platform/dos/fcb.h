// File control blocks: a file name parsed into the 8.3 form of an FCB (29h), as the loader
// fills the two FCBs of a new program from its command tail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dos {

// Parse-control bits of 29h (AL).
constexpr uint8_t kFcbSkipSeparators = 0x01, kFcbKeepDrive = 0x02, kFcbKeepName = 0x04,
                  kFcbKeepExtension = 0x08;

// Parses a file name at the start of `text` into the drive byte (0 = default, 1 = A), name
// and extension of the 12 bytes at `fcb` (blank-padded, "*" filled with "?"). `used` is how
// many characters were taken. Returns 0 (no wildcard), 1 (wildcards) or 0FFh (a drive letter
// of no mapped drive), as 29h gives it in AL.
uint8_t ParseFileName(std::string_view text, uint8_t control, uint8_t* fcb, size_t& used);

}  // namespace dos

// The program segment prefix (PSP): the 256 bytes DOS puts in front of a program, and the
// program's memory as DOS loaded it (its environment block and its main block, the PSP at the
// start of the main block and the program's image after it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// Offsets of the PSP's DOS fields.
constexpr uint16_t kPspTopOfMemory = 0x02;  // the first segment beyond the program's block
constexpr uint16_t kPspParent = 0x16;
constexpr uint16_t kPspHandles = 0x18;      // the handle table as DOS builds it, 20 entries
constexpr uint16_t kPspEnvironment = 0x2C;  // segment of the environment block, 0 = none
constexpr uint16_t kPspHandleCount = 0x32;
constexpr uint16_t kPspHandleTable = 0x34;  // far address of the handle table in use
constexpr uint16_t kPspFcb1 = 0x5C, kPspFcb2 = 0x6C;
constexpr uint16_t kPspTail = 0x80;  // length byte, up to 126 characters, CR
constexpr uint16_t kPspParagraphs = 0x10;
// An entry of the handle table that is closed.
constexpr uint8_t kHandleClosed = 0xFF;

// 62h, 51h: the PSP of the program running now. On a machine where no program has been laid
// out yet, a program with an empty environment and command line is laid out first.
uint16_t CurrentPsp();
// 50h.
void SetCurrentPsp(uint16_t psp);

// Fills the PSP at `psp`: `top` the first segment beyond its block, the parent, the
// environment segment, the handle table (`handles`, 20 entries, closed ones kHandleClosed)
// with its count and address, the two file control blocks and the command tail from `tail`.
void BuildPsp(uint16_t psp, uint16_t top, uint16_t parent, uint16_t environment,
              const uint8_t (&handles)[20], std::string_view tail);

// The environment block of strings: each string and a NUL, one more NUL, the word 1 and the
// program's path with its NUL. Strings that would take it past 32 KiB are left out.
std::vector<uint8_t> EnvironmentBlock(const std::vector<std::string>& strings,
                                      std::string_view programPath);

// Lays the program out on the current machine as DOS loads it: the chain with DOS's own
// block, the environment block and the main block (the PSP, then the program's image: the
// bytes of the host program, so its memory holds real content), free memory after it. The
// program's PSP becomes the current one.
void LoadProgramMemory(const std::vector<std::string>& environment, std::string_view programPath,
                       std::string_view tail);

// The program's main block in paragraphs, its PSP included.
constexpr uint16_t kProgramParagraphs = 0x2000;
// The program's own PSP (the one LoadProgramMemory made).
uint16_t ProgramPsp();

}  // namespace dos

/*
 * Lays out the memory a DOS program expects to find: a chain of control blocks, the environment,
 * the program segment prefix (PSP) and an image of the running host program. LoadProgramMemory
 * builds all of it and records the PSP segment. The accessors for the current and the program's
 * PSP call it with defaults if no layout is in place, so a caller that wants its own environment
 * or tail loads it explicitly. BuildPsp can also be called by itself to fill a PSP at another
 * segment.
 */
#include "platform/dos/psp.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/dos/arena.h"
#include "platform/dos/fcb.h"
#include "platform/pc/machine.h"

namespace dos {

namespace {

// The chain starts above DOS's data and its device drivers; DOS's own block ends below the
// program's.
constexpr uint16_t kFirstMcb = 0x0100, kFirstProgramMcb = 0x0120;
// Bytes, with the end NUL and the program path included.
constexpr size_t kMaxEnvironment = 0x8000;

uint16_t currentPsp = 0;
uint16_t programPsp = 0;

// programPsp is a plain global and does not show whether the chain is still in place, so the first
// control block is checked as well.
bool ProgramLaidOut() {
  return FirstMcb() == kFirstMcb && McbType(kFirstMcb) == kMcbMiddle && programPsp != 0;
}

void PokeBytes(uint16_t seg, uint16_t off, const uint8_t* bytes, size_t n) {
  uint8_t* mem = pc::M().Memory();
  // The offset wraps at 64K within the segment, as a 16-bit offset does.
  for (size_t i = 0; i < n; ++i) mem[pc::Linear(seg, uint16_t(off + i))] = bytes[i];
}

// Short names are padded with zeros; a name of eight characters has no terminating zero.
void SetOwnerName(uint16_t mcb, std::string_view name) {
  for (uint16_t i = 0; i < 8; ++i) {
    pc::Poke8(mcb, uint16_t(kMcbName + i), i < name.size() ? uint8_t(name[i]) : 0);
  }
}

// The owner name DOS writes into the program's control blocks: the file name without its
// extension.
std::string_view BaseName(std::string_view path) {
  size_t slash = path.find_last_of("\\/:");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  // The directory is already gone, so a dot in it does no harm: "C:\A.B\LONGPROGRAM.EXE" gives
  // LONGPROG.
  return path.substr(0, std::min(path.find('.'), size_t(8)));
}

// The program's image: the bytes of the host program that runs, zeros past its end.
void LoadImage(uint16_t seg, uint16_t paragraphs) {
  uint8_t* mem = pc::M().Memory();
  size_t size = size_t(paragraphs) * 16;
  uint8_t* at = mem + pc::Linear(seg, 0);
  // Clearing first means that a failed open, a read error or a short file leaves zeros rather than
  // old memory.
  std::fill(at, at + size, 0);
  int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  for (size_t done = 0; done < size;) {
    ssize_t n = read(fd, at + done, size - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  close(fd);
}

// The two file control blocks from the first two names of the tail.
void FillFcbs(uint16_t psp, std::string_view tail) {
  uint8_t fcb[16] = {};
  size_t used = 0;
  ParseFileName(tail, kFcbSkipSeparators, fcb, used);
  PokeBytes(psp, kPspFcb1, fcb, 16);
  // ParseFileName fills the same buffer again, so the first name is wiped before the second is
  // parsed from where the first stopped.
  std::fill(fcb, fcb + 16, 0);
  ParseFileName(tail.substr(used), kFcbSkipSeparators, fcb, used);
  PokeBytes(psp, kPspFcb2, fcb, 16);
}

}  // namespace

uint16_t CurrentPsp() {
  if (!ProgramLaidOut()) LoadProgramMemory({}, "C:\\PROGRAM.EXE", "");
  return currentPsp;
}

void SetCurrentPsp(uint16_t psp) {
  // The layout has to come first: loading sets currentPsp itself and would overwrite the value
  // stored below.
  if (!ProgramLaidOut()) LoadProgramMemory({}, "C:\\PROGRAM.EXE", "");
  currentPsp = psp;
}

uint16_t ProgramPsp() {
  if (!ProgramLaidOut()) LoadProgramMemory({}, "C:\\PROGRAM.EXE", "");
  return programPsp;
}

void BuildPsp(uint16_t psp, uint16_t top, uint16_t parent, uint16_t environment,
              const uint8_t (&handles)[20], std::string_view tail) {
  uint8_t* mem = pc::M().Memory() + pc::Linear(psp, 0);
  std::fill(mem, mem + 0x100, 0);
  // Stored low byte first, so memory holds CD 20.
  pc::Poke16(psp, 0x00, 0x20CD);  // INT 20h
  pc::Poke16(psp, kPspTopOfMemory, top);
  // The terminate, Ctrl-Break and critical-error vectors are saved as they stand at this moment.
  pc::Poke32(psp, 0x0A, pc::GetIntVec(0x22));
  pc::Poke32(psp, 0x0E, pc::GetIntVec(0x23));
  pc::Poke32(psp, 0x12, pc::GetIntVec(0x24));
  pc::Poke16(psp, kPspParent, parent);
  PokeBytes(psp, kPspHandles, handles, 20);
  pc::Poke16(psp, kPspEnvironment, environment);
  pc::Poke16(psp, kPspHandleCount, 20);
  // The handle table pointer leads back into this same PSP.
  pc::Poke32(psp, kPspHandleTable, pc::Far(psp, kPspHandles));
  pc::Poke32(psp, 0x38, 0xFFFFFFFF);  // no previous PSP
  pc::Poke8(psp, 0x50, 0xCD);         // INT 21h, RETF
  pc::Poke8(psp, 0x51, 0x21);
  pc::Poke8(psp, 0x52, 0xCB);
  FillFcbs(psp, tail);
  // Length byte, 126 characters and the carriage return fill the 128 bytes available. The length
  // leaves out the carriage return.
  std::string_view cut = tail.substr(0, std::min(tail.size(), size_t(126)));
  pc::Poke8(psp, kPspTail, uint8_t(cut.size()));
  PokeBytes(psp, kPspTail + 1, reinterpret_cast<const uint8_t*>(cut.data()), cut.size());
  pc::Poke8(psp, uint16_t(kPspTail + 1 + cut.size()), '\r');
}

std::vector<uint8_t> EnvironmentBlock(const std::vector<std::string>& strings,
                                      std::string_view programPath) {
  std::vector<uint8_t> block;
  // End NUL, the word 1, the path and its NUL. "A=1" with path "C:\X.EXE" takes 4 + 12 = 16 bytes.
  const size_t trailer = 1 + 2 + programPath.size() + 1;
  for (const std::string& s : strings) {
    // A string that does not fit is left out whole, and a later, shorter one may still go in.
    if (block.size() + s.size() + 1 + trailer > kMaxEnvironment) continue;
    block.insert(block.end(), s.begin(), s.end());
    block.push_back(0);
  }
  if (block.empty()) block.push_back(0);  // an empty environment is one NUL and the end NUL
  block.push_back(0);
  block.push_back(1);
  block.push_back(0);
  block.insert(block.end(), programPath.begin(), programPath.end());
  block.push_back(0);
  return block;
}

void LoadProgramMemory(const std::vector<std::string>& environment, std::string_view programPath,
                       std::string_view tail) {
  ResetArena(kFirstMcb, kFirstProgramMcb);
  std::vector<uint8_t> env = EnvironmentBlock(environment, programPath);
  uint16_t envParagraphs = uint16_t((env.size() + 15) / 16);
  uint16_t envMcb = kFirstProgramMcb;
  // A control block takes one paragraph of its own. With a 16-byte environment at 0120h, the PSP's
  // block is at 0122h and the PSP at 0123h.
  uint16_t pspMcb = uint16_t(envMcb + envParagraphs + 1);
  uint16_t psp = uint16_t(pspMcb + 1);
  uint16_t freeMcb = uint16_t(psp + kProgramParagraphs);
  // The environment block belongs to the program's PSP, like the program block after it.
  SetMcb(envMcb, kMcbMiddle, psp, envParagraphs);
  SetMcb(pspMcb, kMcbMiddle, psp, kProgramParagraphs);
  // The last block takes everything up to MemoryTop, less its own control paragraph.
  SetMcb(freeMcb, kMcbLast, kMcbFree, uint16_t(MemoryTop() - freeMcb - 1));
  SetOwnerName(envMcb, BaseName(programPath));
  SetOwnerName(pspMcb, BaseName(programPath));
  uint8_t* at = pc::M().Memory() + pc::Linear(uint16_t(envMcb + 1), 0);
  std::fill(at, at + envParagraphs * 16, 0);
  std::copy(env.begin(), env.end(), at);
  LoadImage(uint16_t(psp + kPspParagraphs), uint16_t(kProgramParagraphs - kPspParagraphs));
  uint8_t handles[20];
  std::fill(std::begin(handles), std::end(handles), kHandleClosed);
  for (uint8_t h = 0; h < 5; ++h) handles[h] = h;  // CON, CON, CON, AUX, PRN
  // The program is its own parent, and its top of memory is the first paragraph after its block.
  BuildPsp(psp, freeMcb, psp, uint16_t(envMcb + 1), handles, tail);
  programPsp = currentPsp = psp;
}

}  // namespace dos

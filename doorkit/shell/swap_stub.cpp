#include "doorkit/shell/swap_stub.h"

#include <cstring>

#include "doorkit/shell/dos_memory.h"
#include "doorkit/shell/resident_code.h"
#include "doorkit/shell/stub_code.h"
#include "doorkit/shell/swap_layout.h"
#include "doorkit/shell/swap_out.h"
#include "doorkit/shell/swap_space.h"
#include "platform/dos/dos.h"

namespace {

constexpr uint16_t kPspHandles = 0x18, kPspEnvironment = 0x2C, kPspHandleCount = 0x32,
                   kPspHandleAddress = 0x34;
constexpr uint16_t kNoDuplicate = 0xFFFF;

// Whether the handle table has to be brought back into the PSP for the child (DOS 3.30 on,
// where a program may have moved it elsewhere).
bool RepairHandles() {
  uint8_t major = dos::VersionMajor(), minor = dos::VersionMinor();
  return major > 3 || (major == 3 && minor >= 0x21);
}

// 45h: a second handle for the file of `handle`.
uint16_t Duplicate(uint16_t handle, dos::Handle& copy) {
  pc::Regs r;
  r.ax = 0x4500;
  r.bx = handle;
  Dos(r);
  copy = r.ax;
  return r.carry() ? r.ax : dos::kOk;
}

// 46h: `target` refers to the file of `handle` from then on.
uint16_t ForceDuplicate(uint16_t handle, uint16_t target) {
  pc::Regs r;
  r.ax = 0x4600;
  r.bx = handle;
  r.cx = target;
  Dos(r);
  return r.carry() ? r.ax : dos::kOk;
}

void SaveHandles(uint16_t psp, bool repair) {
  CopyLinear(pc::Linear(psp, kPspHandles), pc::Linear(psp, kResHandleTable), 20);
  pc::Poke16(psp, kResHandleCount, pc::Peek16(psp, kPspHandleCount));
  pc::Poke32(psp, kResHandleAddress, pc::Peek32(psp, kPspHandleAddress));
  pc::Poke16(psp, kPspHandleCount, 20);
  pc::FarPtr table = pc::Peek32(psp, kPspHandleAddress);
  if (repair && table != pc::Far(psp, kPspHandles)) {
    CopyLinear(pc::Linear(pc::SegOf(table), pc::OffOf(table)), pc::Linear(psp, kPspHandles), 5);
    pc::Poke32(psp, kPspHandleAddress, pc::Far(psp, kPspHandles));
  }
  for (uint16_t h = 5; h < 20; ++h) pc::Poke8(psp, uint16_t(kPspHandles + h), 0xFF);
}

void RestoreHandles(uint16_t psp) {
  CopyLinear(pc::Linear(psp, kResHandleTable), pc::Linear(psp, kPspHandles), 20);
  pc::Poke16(psp, kPspHandleCount, pc::Peek16(psp, kResHandleCount));
  pc::Poke32(psp, kPspHandleAddress, pc::Peek32(psp, kResHandleAddress));
}

// Puts the saved duplicates back on the standard handles and closes them.
void UnbindStandardHandles(uint16_t psp) {
  for (uint16_t h = 0; h < 3; ++h) {
    uint16_t copy = pc::Peek16(psp, uint16_t(kResSavedStdHandles + 2 * h));
    if (copy == kNoDuplicate) continue;
    ForceDuplicate(copy, h);
    dos::Close(copy);
    pc::Poke16(psp, uint16_t(kResSavedStdHandles + 2 * h), kNoDuplicate);
  }
}

// Opens the file named for a standard handle: for input to read; for output created, or
// opened and appended to when the name begins with ">".
uint16_t OpenRedirection(uint16_t handle, const std::string& name, dos::Handle& file) {
  if (handle == dos::kStdIn) return dos::Open(name, dos::kAccessRead, file);
  if (!name.starts_with('>')) return dos::Create(name, 0, file);
  std::string rest = name.substr(1);
  if (dos::Open(rest, dos::kAccessReadWrite, file) != dos::kOk) return dos::Create(rest, 0, file);
  uint32_t position = 0;
  return dos::Seek(file, 0, dos::kSeekEnd, position);
}

// Binds the named files to the standard handles; the duplicates of the handles they replace
// are kept at 00B6h. Returns 0 or the DOS error.
uint16_t BindStandardHandles(uint16_t psp, const RedirectionNames& names) {
  for (uint16_t h = 0; h < 3; ++h) {
    pc::Poke16(psp, uint16_t(kResSavedStdHandles + 2 * h), kNoDuplicate);
  }
  for (uint16_t h = 0; h < 3; ++h) {
    if (names[h].empty()) continue;
    dos::Handle file = 0, copy = 0;
    uint16_t error = OpenRedirection(h, names[h], file);
    if (error != dos::kOk) return error;
    error = Duplicate(h, copy);
    if (error == dos::kOk) {
      pc::Poke16(psp, uint16_t(kResSavedStdHandles + 2 * h), copy);
      error = ForceDuplicate(file, h);
    }
    dos::Close(file);
    if (error != dos::kOk) return error;
  }
  return dos::kOk;
}

// The loader's data: the door's own tail emptied, the child's tail, its two file control
// blocks, the parameter block and the program path.
void PrepareLoader(uint16_t psp, const PString<255>& program, const PString<255>& parameters,
                   uint16_t environmentSegment) {
  pc::Poke8(psp, kResOwnTail, 0);
  pc::Poke8(psp, kResOwnTail + 1, '\r');
  pc::Poke8(psp, kResTail, uint8_t(parameters.size()));
  CopyToMemory(psp, kResTail + 1, parameters.data(), uint32_t(parameters.size()));
  pc::Poke8(psp, uint16_t(kResTail + 1 + parameters.size()), '\r');
  std::memset(pc::M().Memory() + pc::Linear(psp, kResFcb1), 0, 32);
  pc::Regs r;
  r.ax = 0x2901;  // parse a file name, leading separators skipped
  r.ds = psp;
  r.si = kResTail + 1;
  r.es = psp;
  r.di = kResFcb1;
  Dos(r);
  r.ax = 0x2901;
  r.di = kResFcb2;  // the second goes on where the first stopped
  Dos(r);
  pc::Poke16(psp, kResExecBlock, environmentSegment);
  pc::Poke32(psp, kResExecBlock + 2, pc::Far(psp, kResTail));
  pc::Poke32(psp, kResExecBlock + 6, pc::Far(psp, kResFcb1));
  pc::Poke32(psp, kResExecBlock + 10, pc::Far(psp, kResFcb2));
  std::string path = program.str().substr(0, kResPathRoom - 1);
  CopyToMemory(psp, kResProgramPath, path.c_str(), uint32_t(path.size() + 1));
}

// Records the chain-mode blocks: everything the door owns is given up, from the system's
// first control block on.
void SetUpChain(uint16_t psp, bool environmentPassed) {
  swapControl = SwapControl{};
  swapControl.ownBlock = uint16_t(psp - 1);
  swapControl.scanStart = FirstMcb(swapControl.ownBlock);
  swapControl.envBlock = uint16_t(pc::Peek16(psp, kPspEnvironment) - 1);
  swapControl.keptEnv = environmentPassed ? 0 : swapControl.envBlock;
  swapControl.swapHandle = 0xFFFF;
  swapControl.swapKind = kSwapChain;
}

// The resident area's part that is not the door's own: what it held goes to the save area and
// comes back from there.
void SaveResidentArea(uint16_t psp) {
  CopyLinear(pc::Linear(psp, kSaveStart), pc::Linear(SaveAreaSegment(), 0), kSaveLength);
}
void RestoreResidentArea(uint16_t psp) {
  CopyLinear(pc::Linear(SaveAreaSegment(), 0), pc::Linear(psp, kSaveStart), kSaveLength);
}

void BuildResidentArea(uint16_t psp) {
  BuildResidentCode(psp, swapControl.swapKind);
  BlockDescriptor main = MainDescriptor(swapControl);
  CopyToMemory(psp, kResDescriptor, &main, sizeof main);
  CopyToMemory(psp, kResControlBlock, &swapControl, sizeof swapControl);
  pc::Poke16(psp, kResRecreateAddress, kResRecreate);
  pc::Poke16(psp, kResLoaderAx, 0);
  pc::Poke16(psp, kResLoaderFlags, 0);
}

// Back in the door, where the resident code returns to (ES the PSP): handles, vector and
// resident area as they were; the outcome in AX.
void ResumeDoor(pc::Regs& regs) {
  uint16_t psp = regs.es;
  RestoreHandles(psp);
  pc::SetIntVec(0x00, pc::Peek32(psp, kResDivideVector));
  bool failed = pc::Peek16(psp, kResLoaderFlags) & pc::Regs::kCarry;
  uint16_t ax = pc::Peek16(psp, kResLoaderAx);
  RestoreResidentArea(psp);
  if (failed) {
    regs.ax = uint16_t(kLoaderRefused + (ax & 0xFF));
    return;
  }
  pc::Regs r;
  r.ax = 0x4D00;
  Dos(r);
  regs.ax = r.ax;
}

}  // namespace

uint16_t ExecuteProgram(int mode, const PString<255>& program, const PString<255>& parameters,
                        uint16_t environmentSize, uint16_t environmentBlock,
                        const RedirectionNames& names) {
  uint16_t psp = CurrentPsp();
  bool repair = RepairHandles();
  if (SwapCodeParagraph() <= psp + kResidentParagraphs) return kResidentOverlap;
  bool swapped = mode != kPlainMode && mode != kChainMode;
  if (swapped && swapControl.swapKind != kSwapEms && swapControl.swapKind != kSwapXms &&
      swapControl.swapKind != kSwapFile) {
    return kBadSwapKind;
  }
  SaveResidentArea(psp);
  if (mode == kPlainMode) {
    swapControl = SwapControl{};
    swapControl.ownBlock = uint16_t(psp - 1);
    swapControl.swapHandle = 0xFFFF;
  } else if (mode == kChainMode) {
    SetUpChain(psp, environmentBlock != 0);
  } else if (uint16_t error = SwapOut(psp)) {
    RestoreResidentArea(psp);
    return error;
  }
  BuildResidentArea(psp);
  SaveHandles(psp, repair);
  if (uint16_t error = BindStandardHandles(psp, names)) {
    UnbindStandardHandles(psp);
    RestoreHandles(psp);
    RestoreResidentArea(psp);
    if (swapped) ReleaseSwapSpace(swapControl);
    return uint16_t(kRedirectionFailed + error);
  }
  CopyLinear(pc::Linear(psp, kPspHandles + 5), pc::Linear(psp, kResDuplicateEntries), 6);
  for (uint16_t h = 5; h <= 10; ++h) pc::Poke8(psp, uint16_t(kPspHandles + h), 0xFF);

  uint16_t environmentWords = 0;
  uint16_t residentSize = 0;
  uint16_t environmentSegment = environmentBlock;
  if (environmentBlock != 0 && mode != kPlainMode) {
    environmentWords = uint16_t((environmentSize + 1) / 2);
    environmentSegment = uint16_t(psp + kResidentParagraphs);
  }
  if (mode != kPlainMode) {
    residentSize = uint16_t(kResidentParagraphs + (environmentWords + 7) / 8);
  }
  PrepareLoader(psp, program, parameters, environmentSegment);

  // The stacks: the door's recorded, the resident one with the address to resume at on it.
  pc::Poke32(psp, kResDoorStack, pc::Far(psp, kDoorStackPointer));
  pc::Poke32(psp, kResDivideVector, pc::GetIntVec(0x00));
  pc::SetIntVec(0x00, pc::Far(psp, kResDivideReturn));
  pc::Poke32(psp, kResStackAtResume, pc::EntryOf(ResumeDoor));
  pc::Poke16(psp, kResStackAtJump, kResStackAtResume);
  pc::Regs r;
  r.ds = environmentBlock;
  r.si = 0;
  r.cx = environmentWords;
  r.es = psp;
  r.bx = residentSize;
  pc::CallFar(pc::Far(psp, kResEntry), r);
  return r.ax;
}

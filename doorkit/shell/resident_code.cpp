// The resident code: everything it uses lies in the resident area, because the rest of the
// door's memory is given up or overwritten while the child runs.
#include "doorkit/shell/resident_code.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "doorkit/shell/dos_memory.h"
#include "doorkit/shell/swap_layout.h"
#include "doorkit/shell/swap_space.h"
#include "platform/dos/dos.h"

namespace {

constexpr uint16_t kPspEnvironment = 0x2C, kPspHandles = 0x18;
constexpr uint32_t kPageParagraphs = 1024;
constexpr uint32_t kFilePiece = 0x800, kFileWholeBelow = 0x900;

SwapControl Control(uint16_t psp) {
  SwapControl control;
  CopyFromMemory(&control, psp, kResControlBlock, sizeof control);
  return control;
}

BlockDescriptor Descriptor(uint16_t psp) {
  BlockDescriptor d;
  CopyFromMemory(&d, psp, kResDescriptor, sizeof d);
  return d;
}

[[noreturn]] void EndProgram(uint8_t code) {
  pc::Regs r;
  r.ax = uint16_t(0x4C00 | code);
  Dos(r);
  dos::Halt(code);  // 4Ch does not return
}

void FreeBlock(uint16_t mcb) {
  pc::Regs r;
  r.ax = 0x4900;
  r.es = uint16_t(mcb + 1);
  Dos(r);
}

// Shrinks the main block to the resident size and frees the door's other blocks.
void GiveUpMemory(uint16_t psp, uint16_t residentSize) {
  ResizeBlock(psp, residentSize);
  SwapControl control = Control(psp);
  if (control.scanStart == 0) return;
  for (uint16_t mcb = control.scanStart;;) {
    bool last = McbType(mcb) != kMcbMiddle;
    uint16_t next = NextMcb(mcb);
    if (mcb != control.ownBlock && mcb != control.keptEnv && McbOwner(mcb) == psp) {
      if (mcb == control.envBlock) pc::Poke16(psp, kPspEnvironment, 0);
      FreeBlock(mcb);
    }
    if (last) break;
    mcb = next;
  }
}

// `Block re-creation`: the block of the descriptor at 02F3h appears again at its old address
// with its old size. The walk starts at a control block known to be sound (the system's
// first, then the block re-created last), never at a stale one inside a block merged meanwhile.
bool RecreateBlock(uint16_t psp, uint16_t& scan) {
  BlockDescriptor d = Descriptor(psp);
  if (scan > d.mcb) return false;
  for (uint16_t mcb = scan; mcb != d.mcb;) {
    uint16_t next = NextMcb(mcb);
    if (d.mcb < next) {  // inside this block: split it there
      if (McbOwner(mcb) != 0) return false;
      uint8_t type = McbType(mcb);
      SetMcb(mcb, kMcbMiddle, 0, uint16_t(d.mcb - mcb - 1));
      SetMcb(d.mcb, type, 0, uint16_t(next - d.mcb - 1));
      break;
    }
    if (McbType(mcb) != kMcbMiddle) return false;
    mcb = next;
  }
  if (McbOwner(d.mcb) != 0) return false;
  while (McbSize(d.mcb) < d.size) {
    if (McbType(d.mcb) != kMcbMiddle) return false;
    uint16_t next = NextMcb(d.mcb);
    if (McbOwner(next) != 0) return false;
    SetMcb(d.mcb, McbType(next), 0, uint16_t(McbSize(d.mcb) + McbSize(next) + 1));
  }
  if (McbSize(d.mcb) > d.size) {
    uint16_t surplus = uint16_t(d.mcb + d.size + 1);
    SetMcb(surplus, McbType(d.mcb), 0, uint16_t(McbSize(d.mcb) - d.size - 1));
    SetMcb(d.mcb, kMcbMiddle, 0, d.size);
  }
  SetMcb(d.mcb, McbType(d.mcb), psp, d.size);  // the control paragraph read next replaces it
  scan = d.mcb;
  if (d.mcb == Control(psp).envBlock) pc::Poke16(psp, kPspEnvironment, uint16_t(d.mcb + 1));
  return true;
}

// The block re-creation routine as the swap-in routines reach it, through the address at 0317h.
bool Recreate(uint16_t psp, uint16_t& scan) {
  pc::Regs r;
  r.es = psp;
  r.bx = scan;
  r.set_carry(true);  // nothing there: no block
  pc::CallFar(pc::Far(psp, pc::Peek16(psp, kResRecreateAddress)), r);
  scan = r.bx;
  return !r.carry();
}

// Reading the image back, in the order it was written. `read(linear, paragraphs)` moves the
// next paragraphs of the swap space to memory.
template <typename Read>
bool ReadImage(uint16_t psp, Read read) {
  BlockDescriptor d = Descriptor(psp);
  if (!read(pc::Linear(d.mcb, d.dataOffset), d.paragraphs)) return false;
  uint16_t scan = FirstMcb(d.mcb);
  while (d.following > 0) {
    if (!read(pc::Linear(psp, kResDescriptor), 1)) return false;
    if (!Recreate(psp, scan)) return false;
    d = Descriptor(psp);
    if (!read(pc::Linear(d.mcb, d.dataOffset), d.paragraphs)) return false;
  }
  return true;
}

bool ReadFromEms(uint16_t psp, const SwapControl& control) {
  uint32_t page = 0xFFFFFFFF, position = kPageParagraphs;
  return ReadImage(psp, [&](uint32_t to, uint32_t paragraphs) {
    while (paragraphs > 0) {
      if (position == kPageParagraphs) {
        pc::Regs r;
        r.ax = 0x4400;
        r.bx = uint16_t(++page);
        r.dx = control.swapHandle;
        pc::Intr(0x67, r);
        if (r.ah() != 0) return false;
        position = 0;
      }
      uint32_t run = std::min(paragraphs, kPageParagraphs - position);
      CopyLinear(pc::Linear(control.pageFrame, 0) + position * 16, to, run * 16);
      position += run;
      to += run * 16;
      paragraphs -= run;
    }
    return true;
  });
}

bool ReadFromXms(uint16_t psp, const SwapControl& control) {
  uint32_t offset = 0;
  return ReadImage(psp, [&](uint32_t to, uint32_t paragraphs) {
    XmsMove move{paragraphs * 16, control.swapHandle, offset, 0, FarOfLinear(to)};
    CopyToMemory(psp, kResXmsMove, &move, sizeof move);
    pc::Regs r;
    r.set_ah(0x0B);
    r.ds = psp;
    r.si = kResXmsMove;
    pc::CallFar(control.xmsEntry, r);
    offset += move.length;
    return r.ax == 1;
  });
}

bool ReadFromFile(uint16_t psp, SwapControl& control) {
  pc::Regs r;
  r.ax = 0x3D00;
  r.ds = psp;
  r.dx = uint16_t(kResControlBlock + offsetof(SwapControl, swapFileName));
  Dos(r);
  if (r.carry()) return false;
  control.swapHandle = r.ax;
  std::vector<uint8_t> buffer;
  return ReadImage(psp, [&](uint32_t to, uint32_t paragraphs) {
    while (paragraphs > 0) {
      uint32_t piece = paragraphs < kFileWholeBelow ? paragraphs : kFilePiece;
      buffer.resize(piece * 16);
      uint16_t done = 0;
      uint16_t error = dos::Read(control.swapHandle, buffer.data(), uint16_t(buffer.size()), done);
      if (error != dos::kOk || done != buffer.size()) return false;
      CopyLinear(buffer.data(), to, done);
      to += done;
      paragraphs -= piece;
    }
    return true;
  });
}

// Releases the swap space after the image is read back, and returns to the door; a failure
// ends the program.
template <typename Read>
void SwapIn(pc::Regs& regs, Read read) {
  SwapControl control = Control(regs.es);
  bool ok = read(regs.es, control);
  ReleaseSwapSpace(control);
  if (!ok) EndProgram(255);
  ReturnToDoor(regs);
}

}  // namespace

void ResidentCode(pc::Regs& regs) {
  uint16_t psp = regs.es;
  if (regs.cx > 0) {
    CopyLinear(pc::Linear(regs.ds, regs.si), pc::Linear(psp, kResEnvironment), regs.cx * 2u);
  }
  if (regs.bx != 0) GiveUpMemory(psp, regs.bx);

  pc::Regs r;
  r.ax = 0x4B00;
  r.ds = psp;
  r.dx = kResProgramPath;
  r.es = psp;
  r.bx = kResExecBlock;
  Dos(r);
  pc::Poke16(psp, kResLoaderAx, r.ax);
  pc::Poke16(psp, kResLoaderFlags, r.flags);

  CopyLinear(pc::Linear(psp, kResDuplicateEntries), pc::Linear(psp, kPspHandles + 5), 6);
  for (uint16_t h = 0; h < 3; ++h) {
    uint16_t copy = pc::Peek16(psp, uint16_t(kResSavedStdHandles + 2 * h));
    if (copy == 0xFFFF) continue;
    pc::Regs f;
    f.ax = 0x4600;  // force the duplicate back onto the handle, then close it
    f.bx = copy;
    f.cx = h;
    Dos(f);
    f.ax = 0x3E00;
    f.bx = copy;
    Dos(f);
  }

  uint8_t kind = Control(psp).swapKind;
  if (kind == kSwapChain) {
    // The door's memory is given up: whatever the loader did, the program ends with the code
    // DOS has for the last child (none, when this one could not be loaded).
    pc::Regs e;
    e.ax = 0x4D00;
    Dos(e);
    EndProgram(uint8_t(e.ax));
  }
  if (kind != kSwapPlain && !ResizeBlock(psp, Descriptor(psp).size)) {
    SwapControl control = Control(psp);
    ReleaseSwapSpace(control);  // no swap file left on the disk, no memory kept by a handle
    EndProgram(255);
  }
  pc::CallFar(pc::Far(psp, kResSwapIn), regs);  // in plain mode a routine that only returns
}

void RecreateBlockRoutine(pc::Regs& regs) {
  regs.set_carry(!RecreateBlock(regs.es, regs.bx));
}

void SwapInEms(pc::Regs& regs) {
  SwapIn(regs, ReadFromEms);
}

void SwapInXms(pc::Regs& regs) {
  SwapIn(regs, ReadFromXms);
}

void SwapInFile(pc::Regs& regs) {
  SwapIn(regs, ReadFromFile);
}

// The far address the door pushed before the jump, taken from the resident stack.
void ReturnToDoor(pc::Regs& regs) {
  uint16_t sp = pc::Peek16(regs.es, kResStackAtJump);
  pc::CallFar(pc::Peek32(regs.es, sp), regs);
}

void DivideReturn(pc::Regs&) {}

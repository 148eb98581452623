#include "doorkit/shell/swap_out.h"

#include <algorithm>
#include <vector>

#include "doorkit/shell/dos_memory.h"
#include "doorkit/shell/swap_space.h"
#include "platform/dos/errors.h"
#include "platform/dos/files.h"

namespace {

constexpr uint32_t kPageParagraphs = 1024;
constexpr uint32_t kFilePiece = 0x800, kFileWholeBelow = 0x900;

// Where the next paragraph of the image goes.
struct WriteState {
  uint16_t psp = 0;
  uint32_t emsPage = 0xFFFFFFFF;  // logical page; starts as if a page were full
  uint32_t emsPosition = kPageParagraphs;
  uint32_t xmsOffset = 0;
};

bool MapEmsPage(uint16_t handle, uint16_t logical) {
  pc::Regs r;
  r.ax = 0x4400;  // physical page 0
  r.bx = logical;
  r.dx = handle;
  pc::Intr(0x67, r);
  return r.ah() == 0;
}

bool EmsWrite(WriteState& s, uint32_t from, uint32_t paragraphs) {
  while (paragraphs > 0) {
    if (s.emsPosition == kPageParagraphs) {
      if (!MapEmsPage(swapControl.swapHandle, uint16_t(++s.emsPage))) return false;
      s.emsPosition = 0;
    }
    uint32_t run = std::min(paragraphs, kPageParagraphs - s.emsPosition);
    CopyLinear(from, pc::Linear(swapControl.pageFrame, 0) + s.emsPosition * 16, run * 16);
    s.emsPosition += run;
    from += run * 16;
    paragraphs -= run;
  }
  return true;
}

bool XmsWrite(WriteState& s, uint32_t from, uint32_t paragraphs) {
  XmsMove move{paragraphs * 16, 0, FarOfLinear(from), swapControl.swapHandle, s.xmsOffset};
  CopyToMemory(s.psp, kResXmsMove, &move, sizeof move);
  pc::Regs r;
  r.set_ah(0x0B);
  r.ds = s.psp;
  r.si = kResXmsMove;
  pc::CallFar(swapControl.xmsEntry, r);
  s.xmsOffset += move.length;
  return r.ax == 1;
}

bool FileWrite(uint32_t from, uint32_t paragraphs) {
  std::vector<uint8_t> buffer;
  while (paragraphs > 0) {
    // A piece of fewer than 0x900 paragraphs fits in one DOS write of up to 0FFFFh bytes.
    uint32_t piece = paragraphs < kFileWholeBelow ? paragraphs : kFilePiece;
    buffer.resize(piece * 16);
    CopyLinear(from, buffer.data(), uint32_t(buffer.size()));
    uint16_t done = 0;
    uint16_t error =
        dos::Write(swapControl.swapHandle, buffer.data(), uint16_t(buffer.size()), done);
    if (error != dos::kOk || done != buffer.size()) return false;
    from += piece * 16;
    paragraphs -= piece;
  }
  return true;
}

// Moves paragraphs from the linear address `from` to the swap space.
bool Write(WriteState& s, uint32_t from, uint32_t paragraphs) {
  switch (swapControl.swapKind) {
    case kSwapEms:
      return EmsWrite(s, from, paragraphs);
    case kSwapXms:
      return XmsWrite(s, from, paragraphs);
    default:
      return FileWrite(from, paragraphs);
  }
}

// The next further block from `scan` on; 0 when the chain ends first.
uint16_t FindFurther(uint16_t scan, uint16_t psp) {
  for (uint16_t mcb = scan;; mcb = NextMcb(mcb)) {
    if (mcb != swapControl.ownBlock && mcb != swapControl.keptEnv && McbOwner(mcb) == psp) {
      return mcb;
    }
    if (McbType(mcb) != kMcbMiddle) return 0;
  }
}

// The image is complete: the file is closed, the page frame unmapped.
bool Finish() {
  if (swapControl.swapKind == kSwapFile) {
    uint16_t error = dos::Close(swapControl.swapHandle);
    swapControl.swapHandle = 0xFFFF;
    return error == dos::kOk;
  }
  if (swapControl.swapKind == kSwapEms) MapEmsPage(swapControl.swapHandle, 0xFFFF);
  return true;
}

}  // namespace

BlockDescriptor MainDescriptor(const SwapControl& control) {
  uint16_t size = McbSize(control.ownBlock);
  return {control.ownBlock,      size, kMainDataOffset, uint16_t(size - kResidentParagraphs),
          control.furtherBlocks, {}};
}

uint16_t SwapOut(uint16_t psp) {
  WriteState s;
  s.psp = psp;
  BlockDescriptor current = MainDescriptor(swapControl);
  uint16_t scan = swapControl.scanStart;
  for (;;) {
    BlockDescriptor next{};
    if (current.following > 0) {
      uint16_t mcb = FindFurther(scan, psp);
      if (mcb == 0) {
        ReleaseSwapSpace(swapControl);
        return kBlockLost;
      }
      uint16_t size = McbSize(mcb);
      next = {mcb, size, 0, uint16_t(size + 1), uint16_t(current.following - 1), {}};
      scan = NextMcb(mcb);
    }
    bool ok = Write(s, pc::Linear(current.mcb, current.dataOffset), current.paragraphs);
    if (ok && current.following > 0) {
      CopyToMemory(psp, kResDescriptor, &next, sizeof next);
      ok = Write(s, pc::Linear(psp, kResDescriptor), 1);
    }
    if (!ok) {
      ReleaseSwapSpace(swapControl);
      return kSwapWriteFailed;
    }
    if (current.following == 0) break;
    current = next;
  }
  if (!Finish()) {
    ReleaseSwapSpace(swapControl);
    return kSwapWriteFailed;
  }
  return 0;
}

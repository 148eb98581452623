#include "doorkit/shell/stub_code.h"

#include <iterator>

#include "doorkit/shell/dos_memory.h"
#include "doorkit/shell/resident_code.h"
#include "doorkit/shell/swap_layout.h"

namespace {

constexpr uint8_t kJumpFar = 0xEA, kInterruptReturn = 0xCF, kFarReturn = 0xCB, kBreakpoint = 0xCC;

// The swap-in routines in the order they follow the resident code; the last one, for the
// kinds that read nothing back, only returns.
struct SwapInRoutine {
  uint8_t kind;
  pc::IntHandler handler;
};
constexpr SwapInRoutine kSwapIns[] = {{kSwapEms, SwapInEms},
                                      {kSwapXms, SwapInXms},
                                      {kSwapFile, SwapInFile},
                                      {kSwapPlain, ReturnToDoor}};

constexpr uint16_t kCodeParagraphs =
    (kResCodeLength + std::size(kSwapIns) * kSwapInLength + 15) / 16;

uint16_t stubSegment = 0;

void PutJump(uint16_t seg, uint16_t off, pc::IntHandler handler) {
  pc::Poke8(seg, off, kJumpFar);
  pc::Poke32(seg, uint16_t(off + 1), pc::EntryOf(handler));  // offset, then segment
}

void Fill(uint16_t seg, uint16_t off, uint16_t count, uint8_t byte) {
  for (uint16_t i = 0; i < count; ++i) pc::Poke8(seg, uint16_t(off + i), byte);
}

size_t SwapInIndex(uint8_t swapKind) {
  size_t i = 0;
  while (i + 1 < std::size(kSwapIns) && kSwapIns[i].kind != swapKind) ++i;
  return i;
}

uint16_t SwapInOffset(size_t index) {
  return uint16_t(kResCodeLength + index * kSwapInLength);
}

}  // namespace

void LayStubCode() {
  stubSegment = uint16_t(CurrentPsp() + kStubParagraph);
  Fill(stubSegment, 0, kCodeParagraphs * 16, kBreakpoint);
  PutJump(stubSegment, 0, RecreateBlockRoutine);
  pc::Poke8(stubSegment, kResDivideReturn - kResRecreate, kInterruptReturn);
  PutJump(stubSegment, kResEntry - kResRecreate, ResidentCode);
  for (size_t i = 0; i < std::size(kSwapIns); ++i) {
    if (kSwapIns[i].kind == kSwapPlain) {
      pc::Poke8(stubSegment, SwapInOffset(i), kFarReturn);
    } else {
      PutJump(stubSegment, SwapInOffset(i), kSwapIns[i].handler);
    }
  }
}

uint16_t SwapCodeParagraph() {
  return stubSegment;
}

uint16_t SaveAreaSegment() {
  return uint16_t(stubSegment + kCodeParagraphs);
}

void BuildResidentCode(uint16_t psp, uint8_t swapKind) {
  size_t routine = SwapInIndex(swapKind);
  CopyLinear(pc::Linear(stubSegment, 0), pc::Linear(psp, kResRecreate), kResCodeLength);
  CopyLinear(pc::Linear(stubSegment, SwapInOffset(routine)), pc::Linear(psp, kResSwapIn),
             kSwapInLength);
  pc::PlaceEntry(RecreateBlockRoutine, pc::Far(psp, kResRecreate));
  pc::PlaceEntry(DivideReturn, pc::Far(psp, kResDivideReturn));
  pc::PlaceEntry(ResidentCode, pc::Far(psp, kResEntry));
  pc::PlaceEntry(kSwapIns[routine].handler, pc::Far(psp, kResSwapIn));
}

#include "platform/dos/arena.h"

#include "platform/dos/errors.h"
#include "platform/dos/psp.h"

namespace dos {

namespace {

// DOS's own data below the chain: the internal list, with the first control block in the
// word before it.
constexpr uint16_t kDosDataSeg = 0x0070, kListOffset = 0x0026;

bool IsMcb(uint16_t mcb) {
  uint8_t type = McbType(mcb);
  return type == kMcbMiddle || type == kMcbLast;
}

uint16_t Next(uint16_t mcb) {
  return uint16_t(mcb + McbSize(mcb) + 1);
}

// Joins the free blocks that follow a free block into it, as DOS does on its walks.
void MergeFreeAfter(uint16_t mcb) {
  while (McbType(mcb) == kMcbMiddle && IsMcb(Next(mcb)) && McbOwner(Next(mcb)) == kMcbFree) {
    uint16_t next = Next(mcb);
    SetMcb(mcb, McbType(next), McbOwner(mcb), uint16_t(McbSize(mcb) + McbSize(next) + 1));
  }
}

// Cuts `mcb` to `paragraphs`; the rest becomes a free block of its own.
void Split(uint16_t mcb, uint16_t paragraphs) {
  uint16_t size = McbSize(mcb);
  if (size <= paragraphs) return;
  uint16_t rest = uint16_t(mcb + paragraphs + 1);
  SetMcb(rest, McbType(mcb), kMcbFree, uint16_t(size - paragraphs - 1));
  SetMcb(mcb, kMcbMiddle, McbOwner(mcb), paragraphs);
}

// The control block of a block segment, when there is one.
bool BlockAt(uint16_t segment, uint16_t& mcb) {
  CurrentPsp();  // lays the program out on a machine that has none yet
  mcb = uint16_t(segment - 1);
  for (uint16_t m = FirstMcb(); IsMcb(m); m = Next(m)) {
    if (m == mcb) return true;
    if (McbType(m) == kMcbLast) break;
  }
  return false;
}

}  // namespace

pc::FarPtr ListOfLists() {
  return pc::Far(kDosDataSeg, kListOffset);
}

uint16_t FirstMcb() {
  return pc::Peek16(kDosDataSeg, kListOffset - 2);
}

uint8_t McbType(uint16_t mcb) {
  return pc::Peek8(mcb, kMcbType);
}
uint16_t McbOwner(uint16_t mcb) {
  return pc::Peek16(mcb, kMcbOwner);
}
uint16_t McbSize(uint16_t mcb) {
  return pc::Peek16(mcb, kMcbSize);
}

void SetMcb(uint16_t mcb, uint8_t type, uint16_t owner, uint16_t size) {
  pc::Poke8(mcb, kMcbType, type);
  pc::Poke16(mcb, kMcbOwner, owner);
  pc::Poke16(mcb, kMcbSize, size);
}

uint16_t AllocateMemory(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) {
  const uint16_t owner = CurrentPsp();
  segment = 0;
  largest = 0;
  for (uint16_t mcb = FirstMcb();; mcb = Next(mcb)) {
    if (!IsMcb(mcb)) return Report(kArenaTrashed);
    if (McbOwner(mcb) == kMcbFree) {
      MergeFreeAfter(mcb);
      if (McbSize(mcb) >= paragraphs) {
        Split(mcb, paragraphs);
        pc::Poke16(mcb, kMcbOwner, owner);
        segment = uint16_t(mcb + 1);
        largest = paragraphs;
        return Report(kOk);
      }
      if (McbSize(mcb) > largest) largest = McbSize(mcb);
    }
    if (McbType(mcb) == kMcbLast) return Report(kInsufficientMemory);
  }
}

uint16_t FreeMemory(uint16_t segment) {
  uint16_t mcb;
  if (!BlockAt(segment, mcb)) return Report(kInvalidBlock);
  pc::Poke16(mcb, kMcbOwner, kMcbFree);
  return Report(kOk);
}

uint16_t ResizeMemory(uint16_t segment, uint16_t paragraphs, uint16_t& largest) {
  largest = 0;
  uint16_t mcb;
  if (!BlockAt(segment, mcb)) return Report(kInvalidBlock);
  // The free blocks after it count as its room; what it does not take stays free.
  uint16_t size = McbSize(mcb);
  MergeFreeAfter(mcb);
  uint16_t room = McbSize(mcb);
  if (room < paragraphs) {
    Split(mcb, size);
    largest = room;
    return Report(kInsufficientMemory);
  }
  Split(mcb, paragraphs);
  largest = paragraphs;
  return Report(kOk);
}

void ResetArena(uint16_t firstMcb, uint16_t firstFree) {
  pc::Poke16(kDosDataSeg, kListOffset - 2, firstMcb);
  SetMcb(firstMcb, kMcbMiddle, kMcbDos, uint16_t(firstFree - firstMcb - 1));
  for (uint16_t i = 0; i < 8; ++i) pc::Poke8(firstMcb, uint16_t(kMcbName + i), "SC\0\0\0\0\0\0"[i]);
  SetMcb(firstFree, kMcbLast, kMcbFree, uint16_t(MemoryTop() - firstFree - 1));
}

uint16_t MemoryTop() {
  return uint16_t(pc::M().conventionalKb * 64);
}

}  // namespace dos

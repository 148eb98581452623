#include "doorkit/shell/dos_memory.h"

#include <algorithm>
#include <cstring>

namespace {

uint8_t* At(uint32_t linear) {
  return pc::M().Memory() + (linear & (pc::kMemorySize - 1));
}

}  // namespace

void CopyToMemory(uint16_t seg, uint16_t off, const void* from, uint32_t count) {
  const auto* bytes = static_cast<const uint8_t*>(from);
  for (uint32_t i = 0; i < count; ++i) pc::Poke8(seg, uint16_t(off + i), bytes[i]);
}

void CopyFromMemory(void* to, uint16_t seg, uint16_t off, uint32_t count) {
  auto* bytes = static_cast<uint8_t*>(to);
  for (uint32_t i = 0; i < count; ++i) bytes[i] = pc::Peek8(seg, uint16_t(off + i));
}

// The copies stay inside the 1 MiB address space; a run that would leave it is cut there.
void CopyLinear(uint32_t from, uint32_t to, uint32_t count) {
  count = std::min({count, pc::kMemorySize - (from & (pc::kMemorySize - 1)),
                    pc::kMemorySize - (to & (pc::kMemorySize - 1))});
  std::memmove(At(to), At(from), count);
}

void CopyLinear(uint32_t from, void* to, uint32_t count) {
  count = std::min(count, pc::kMemorySize - (from & (pc::kMemorySize - 1)));
  std::memcpy(to, At(from), count);
}

void CopyLinear(const void* from, uint32_t to, uint32_t count) {
  count = std::min(count, pc::kMemorySize - (to & (pc::kMemorySize - 1)));
  std::memcpy(At(to), from, count);
}

void SetMcb(uint16_t mcb, uint8_t type, uint16_t owner, uint16_t size) {
  pc::Poke8(mcb, 0, type);
  pc::Poke16(mcb, 1, owner);
  pc::Poke16(mcb, 3, size);
}

uint16_t CurrentPsp() {
  pc::Regs r;
  r.ax = 0x6200;
  Dos(r);
  return r.bx;
}

uint16_t FirstMcb(uint16_t fallback) {
  pc::Regs r;
  r.ax = 0x5200;
  Dos(r);
  uint16_t first = pc::Peek16(r.es, uint16_t(r.bx - 2));
  return McbType(first) == kMcbMiddle ? first : fallback;
}

bool ResizeBlock(uint16_t segment, uint16_t paragraphs) {
  pc::Regs r;
  r.ax = 0x4A00;
  r.es = segment;
  r.bx = paragraphs;
  Dos(r);
  return !r.carry();
}

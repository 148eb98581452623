// The address space and DOS's memory chain as the shell reaches them: copies between host
// buffers and memory, and the fields of a memory control block.
#pragma once

#include <cstdint>

#include "platform/pc/machine.h"

constexpr uint8_t kMcbMiddle = 'M', kMcbLast = 'Z';

void CopyToMemory(uint16_t seg, uint16_t off, const void* from, uint32_t count);
void CopyFromMemory(void* to, uint16_t seg, uint16_t off, uint32_t count);
// Bytes between linear addresses of the address space, or between one and a host buffer.
void CopyLinear(uint32_t from, uint32_t to, uint32_t count);
void CopyLinear(uint32_t from, void* to, uint32_t count);
void CopyLinear(const void* from, uint32_t to, uint32_t count);
// The far address of a linear address, offset below 16.
inline pc::FarPtr FarOfLinear(uint32_t linear) {
  return pc::Far(uint16_t(linear >> 4), uint16_t(linear & 15));
}

inline uint8_t McbType(uint16_t mcb) {
  return pc::Peek8(mcb, 0);
}
inline uint16_t McbOwner(uint16_t mcb) {
  return pc::Peek16(mcb, 1);
}
inline uint16_t McbSize(uint16_t mcb) {
  return pc::Peek16(mcb, 3);
}
inline uint16_t NextMcb(uint16_t mcb) {
  return uint16_t(mcb + McbSize(mcb) + 1);
}
void SetMcb(uint16_t mcb, uint8_t type, uint16_t owner, uint16_t size);

// int 21h.
inline void Dos(pc::Regs& r) {
  pc::Intr(0x21, r);
}
// 62h: the PSP of the running program.
uint16_t CurrentPsp();
// The first control block of the chain (the word before DOS's internal list, 52h), provided
// it is a block of type "M"; else `fallback`.
uint16_t FirstMcb(uint16_t fallback);
// 4Ah: resizes a block; false when DOS refuses.
bool ResizeBlock(uint16_t segment, uint16_t paragraphs);

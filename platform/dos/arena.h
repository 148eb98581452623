// The memory arena: conventional memory as DOS keeps it, a chain of memory control blocks
// (MCBs) in the address space. Each block is one control paragraph (type "M", or "Z" for the
// last; owner PSP, 0 when free, 8 for DOS itself; size in paragraphs; DOS 4+ owner name at
// offset 8) followed by the block. The chain begins at the segment in the word just before
// DOS's internal list (52h) and ends at the top of conventional memory.
#pragma once

#include <cstdint>

#include "platform/pc/machine.h"

namespace dos {

constexpr uint16_t kMcbFree = 0x0000, kMcbDos = 0x0008;
constexpr uint8_t kMcbMiddle = 'M', kMcbLast = 'Z';
// Offsets in a control paragraph.
constexpr uint16_t kMcbType = 0x00, kMcbOwner = 0x01, kMcbSize = 0x03, kMcbName = 0x08;

// DOS's internal list ("list of lists"), as 52h returns it in ES:BX.
pc::FarPtr ListOfLists();
// The first control block of the chain (the word before the list).
uint16_t FirstMcb();

uint8_t McbType(uint16_t mcb);
uint16_t McbOwner(uint16_t mcb);
uint16_t McbSize(uint16_t mcb);
void SetMcb(uint16_t mcb, uint8_t type, uint16_t owner, uint16_t size);

// 48h: a block of `paragraphs` for the current PSP, first fit. Error 8 with the largest free
// block in `largest`, error 7 when the chain is broken.
uint16_t AllocateMemory(uint16_t paragraphs, uint16_t& segment, uint16_t& largest);
// 49h: frees the block at `segment` (the paragraph after its control block). Error 9 when no
// control block is there.
uint16_t FreeMemory(uint16_t segment);
// 4Ah: grows or shrinks the block at `segment` in place, taking free blocks after it. Error
// 8 with the most it can have in `largest`; error 9 when no control block is there.
uint16_t ResizeMemory(uint16_t segment, uint16_t paragraphs, uint16_t& largest);

// Lays out a fresh chain on the current machine: DOS's own block from `firstMcb` to
// `firstFree`, then one free block to the top of conventional memory.
void ResetArena(uint16_t firstMcb, uint16_t firstFree);
// The first segment above conventional memory (A000h for 640 KiB).
uint16_t MemoryTop();

}  // namespace dos

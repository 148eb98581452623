// Expanded and extended memory of the virtual PC: chief header. Each manager is present only
// when it is given a size (the wiring's DELKOR_EMS, DELKOR_XMS in kilobytes).
//
// Expanded memory (int 67h, version 4.0): the manager's device header with the name
// "EMMXXXX0" at offset 10 of the segment its int 67h entry lies in, a page frame of four
// 16 KiB pages at E000h, functions 40h status, 41h page frame, 42h page counts, 43h allocate,
// 44h map (logical page 0FFFFh unmaps), 45h free and 46h version. AH = 0 on success, else the
// manager's error code (80h-8Bh).
//
// Extended memory (the driver found through int 2Fh AX=4300h / 4310h, version 3.0):
// functions 00h version, 08h free memory, 09h allocate, 0Ah free, 0Bh move with the move
// structure at DS:SI (length, source handle and offset, destination handle and offset; handle
// 0 is conventional memory at a segment:offset). AX = 1 on success, else AX = 0 and the
// driver's error code in BL (80h-A7h).
#pragma once

#include "platform/pc/machine.h"

namespace xmem {

// The managers' sizes in kilobytes; -1: that manager is not there.
struct Sizes {
  int emsKb = -1;
  int xmsKb = -1;
};

void Install(pc::Machine& machine, const Sizes& sizes);

// Each manager on its own, with its size in kilobytes (tests).
void InstallEms(int kilobytes);
void InstallXms(int kilobytes);

// The segment of the page frame.
constexpr uint16_t kPageFrameSeg = 0xE000;
constexpr uint32_t kEmsPageSize = 16 * 1024;

}  // namespace xmem

// The BIOS data area at 0040:0000: typed accessors for the fields the kit and BIOS use.
#pragma once

#include <cstdint>

#include "platform/pc/machine.h"

namespace pc::bda {

constexpr uint16_t kSeg = 0x0040;

// Offsets within segment 0040h.
constexpr uint16_t kComBase = 0x00;         // 4 words: COM1-COM4 base addresses
constexpr uint16_t kEquipment = 0x10;       // word: equipment list
constexpr uint16_t kMemoryKb = 0x13;        // word: conventional memory in KiB
constexpr uint16_t kShiftFlags = 0x17;      // byte: keyboard shift flags
constexpr uint16_t kShiftFlags2 = 0x18;     // byte: keyboard flags, second byte
constexpr uint16_t kKbdHead = 0x1A;         // word: offset of the next key to read
constexpr uint16_t kKbdTail = 0x1C;         // word: offset where the next key is stored
constexpr uint16_t kKbdBuffer = 0x1E;       // 16 words, up to 003Dh
constexpr uint16_t kKbdBufferEnd = 0x3E;
constexpr uint16_t kVideoMode = 0x49;       // byte
constexpr uint16_t kVideoColumns = 0x4A;    // word
constexpr uint16_t kVideoPageSize = 0x4C;   // word: bytes per page
constexpr uint16_t kVideoPageStart = 0x4E;  // word
constexpr uint16_t kCursorPos = 0x50;       // 8 words: column (low), row (high) per page
constexpr uint16_t kCursorShape = 0x60;     // word: end line (low), start line (high)
constexpr uint16_t kVideoPage = 0x62;       // byte: active page
constexpr uint16_t kCrtcBase = 0x63;        // word: 3D4h colour, 3B4h mono
constexpr uint16_t kTickCount = 0x6C;       // dword: ticks since midnight
constexpr uint16_t kMidnight = 0x70;        // byte: set when the count passed midnight
constexpr uint16_t kBreakFlag = 0x71;       // byte
constexpr uint16_t kKbdBufStart = 0x80;     // word: buffer start offset
constexpr uint16_t kKbdBufEndPtr = 0x82;    // word: buffer end offset
constexpr uint16_t kVideoRows = 0x84;       // byte: rows - 1
constexpr uint16_t kCharHeight = 0x85;      // word: scan lines per character
constexpr uint16_t kEgaInfo = 0x87;         // byte
constexpr uint16_t kEgaSwitches = 0x88;     // byte

// Shift-flag bits at 0040:0017.
constexpr uint8_t kRightShift = 0x01, kLeftShift = 0x02, kCtrl = 0x04, kAlt = 0x08;
constexpr uint8_t kScrollLock = 0x10, kNumLock = 0x20, kCapsLock = 0x40, kInsert = 0x80;

inline uint8_t Byte(uint16_t off) { return Peek8(kSeg, off); }
inline uint16_t Word(uint16_t off) { return Peek16(kSeg, off); }
inline uint32_t Dword(uint16_t off) { return Peek32(kSeg, off); }
inline void SetByte(uint16_t off, uint8_t v) { Poke8(kSeg, off, v); }
inline void SetWord(uint16_t off, uint16_t v) { Poke16(kSeg, off, v); }
inline void SetDword(uint16_t off, uint32_t v) { Poke32(kSeg, off, v); }

inline uint32_t TickCount() { return Dword(kTickCount); }
inline uint8_t ShiftFlags() { return Byte(kShiftFlags); }

}  // namespace pc::bda

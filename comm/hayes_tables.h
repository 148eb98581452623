// The Hayes modem layer's three tables: commands, verbal responses and numeric responses, as
// constant data. Each table sits behind a label (a length-prefixed name nothing reads), and a
// modem record points at the bytes after it. The sizes are the room reserved for each table;
// a table ends at its end mark.
//
//   commands   entries of L + 1 bytes: L, flags, text (L - 2 characters), code; L = 0 ends
//   responses  entries of L + 1 bytes: L, text (L - 1 characters), result class; L = 0 ends
//   codes      entries of 4 bytes: numeric response, speed word (high byte first), class; after
//              the first entry, a numeric response of 0 ends
#pragma once

#include <cstdint>

extern const uint8_t* const HayesCommandTable;
extern const uint8_t* const HayesResponseTable;
extern const uint8_t* const HayesCodeTable;
constexpr uint16_t kHayesCommandTableSize = 110;
constexpr uint16_t kHayesResponseTableSize = 120;
constexpr uint16_t kHayesCodeTableSize = 60;

// Flags of a command entry.
constexpr uint8_t kCmdPrefix = 0x01;       // put the record's Prefix in front
constexpr uint8_t kCmdEnd = 0x02;          // append CommandEnd unless the text holds a CR
constexpr uint8_t kCmdLongTimeout = 0x04;  // wait LongTimeout for the response
// 0x08 marks the dial command; nothing reads it.

// Command codes the layer itself sends.
constexpr int kCmdHangUp = 7;
constexpr int kCmdEscape = 21;

// Result classes of a response.
constexpr uint8_t kResultOk = 0;
constexpr uint8_t kResultConnect = 1;
constexpr uint8_t kResultRing = 2;
constexpr uint8_t kResultNoCarrier = 3;
constexpr uint8_t kResultError = 4;
constexpr uint8_t kResultNoDialTone = 6;
constexpr uint8_t kResultBusy = 7;
constexpr uint8_t kResultNoAnswer = 8;
constexpr uint8_t kResultVoice = 9;
constexpr uint8_t kResultUnknown = 99;

// The Hayes tables, built at compile time from their entries into the byte layout the modem
// layer walks.
#include "comm/hayes_tables.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace {

// Turns three readable entry lists into packed byte tables that the lookups walk through plain
// pointers. Each builder starts from a zeroed, labelled block and writes its entries one after
// another, leaving the zeros behind them as the end mark. The size checks count that mark too, so
// a list that outgrows its room stops the compilation. The exported pointers skip the label and
// point at the first entry.
struct Command {
  uint8_t code, flags;
  std::string_view text;
};
// A lookup returns the first entry with a given code, so codes must stay distinct; texts may
// repeat, as "S" does for 11 and 12. "A/" and "+++" have no flags and go out bare, with neither
// prefix nor command end.
constexpr Command kCommands[] = {
    {1, 0x07, "A"},  {2, 0x00, "A/"}, {3, 0x03, "C"},   {4, 0x0F, "D"},   {5, 0x03, "E"},
    {6, 0x03, "F"},  {7, 0x03, "H"},  {8, 0x03, "M"},   {9, 0x03, "O"},   {10, 0x03, "Q"},
    {11, 0x03, "S"}, {12, 0x03, "S"}, {13, 0x03, "P"},  {14, 0x03, "V"},  {15, 0x03, "X"},
    {16, 0x03, "Z"}, {17, 0x03, "T"}, {19, 0x03, "&C"}, {20, 0x03, "&D"}, {21, 0x00, "+++"},
};

struct Response {
  std::string_view text;
  uint8_t resultClass;
};
// Order decides only between matches of equal length: "ERROR VOICE" is an error because ERROR
// stands before VOICE. "NO DIAL" covers the answer with or without a blank before TONE.
constexpr Response kResponses[] = {
    {"CONNECT", kResultConnect},    {"NO CARRIER", kResultNoCarrier},
    {"ERROR", kResultError},        {"NO DIAL", kResultNoDialTone},
    {"NO TONE", kResultNoDialTone}, {"BUSY", kResultBusy},
    {"NO ANSWER", kResultNoAnswer}, {"VOICE", kResultVoice},
    {"RING", kResultRing},          {"OK", kResultOk},
};

struct Code {
  uint8_t response;
  uint16_t speedWord;
  uint8_t resultClass;
};
// The entry for response 0 must stay first, since a 0 in any later place ends the walk.
constexpr Code kCodes[] = {
    {0, 0x0000, kResultOk},         {1, 0x0002, kResultConnect},  {2, 0x0000, kResultRing},
    {3, 0x0000, kResultNoCarrier},  {4, 0x0000, kResultError},    {5, 0x0008, kResultConnect},
    {6, 0x0000, kResultNoDialTone}, {7, 0x0000, kResultBusy},     {8, 0x0000, kResultNoAnswer},
    {9, 0x0000, kResultUnknown},    {10, 0x0010, kResultConnect}, {255, 0x0000, kResultOk},
};

// A table behind its label. The bytes the entries do not use are zero, so the end mark
// follows the last entry.
template <size_t LabelLength, size_t Reserved>
struct Labelled {
  uint8_t labelLength = LabelLength;
  uint8_t label[LabelLength] = {};
  uint8_t bytes[Reserved] = {};
};

// The caller gives only Reserved; N comes from the literal and includes its closing zero, which is
// neither counted nor copied.
template <size_t Reserved, size_t N>
constexpr Labelled<N - 1, Reserved> WithLabel(const char (&label)[N]) {
  Labelled<N - 1, Reserved> table;
  for (size_t i = 0; i + 1 < N; ++i) table.label[i] = uint8_t(label[i]);
  return table;
}

constexpr auto BuildCommands() {
  auto table = WithLabel<kHayesCommandTableSize>("hayes commands");
  size_t at = 0;
  for (const Command& e : kCommands) {
    // The length covers flags, text and code but not itself: "A" gives 3, and the next entry
    // starts 4 bytes on.
    table.bytes[at++] = uint8_t(e.text.size() + 2);
    table.bytes[at++] = e.flags;
    for (char c : e.text) table.bytes[at++] = uint8_t(c);
    table.bytes[at++] = e.code;
  }
  return table;
}

constexpr auto BuildResponses() {
  auto table = WithLabel<kHayesResponseTableSize>("hayes responses");
  size_t at = 0;
  for (const Response& e : kResponses) {
    table.bytes[at++] = uint8_t(e.text.size() + 1);
    for (char c : e.text) table.bytes[at++] = uint8_t(c);
    table.bytes[at++] = e.resultClass;
  }
  return table;
}

constexpr auto BuildCodes() {
  auto table = WithLabel<kHayesCodeTableSize>("hayes codes");
  size_t at = 0;
  for (const Code& e : kCodes) {
    table.bytes[at++] = e.response;
    // High byte first, as FindNumericResponse puts it together again: 0x0010 is stored as 0x00,
    // 0x10.
    table.bytes[at++] = uint8_t(e.speedWord >> 8);
    table.bytes[at++] = uint8_t(e.speedWord);
    table.bytes[at++] = e.resultClass;
  }
  return table;
}

// Each table with its end mark must fit the room reserved for it.
constexpr size_t CommandBytes() {
  // The 1 is the end mark; the 3 added for each entry is its length, flags and code.
  size_t n = 1;
  for (const Command& e : kCommands) n += e.text.size() + 3;
  return n;
}
constexpr size_t ResponseBytes() {
  size_t n = 1;
  for (const Response& e : kResponses) n += e.text.size() + 2;
  return n;
}
// Entries that filled the room exactly would still build, but without an end mark. The commands
// need 86 of their 110 bytes.
static_assert(CommandBytes() <= kHayesCommandTableSize);
static_assert(ResponseBytes() <= kHayesResponseTableSize);
// The extra entry is the end mark, counted at full width: 12 codes need 52 bytes.
static_assert(4 * (std::size(kCodes) + 1) <= kHayesCodeTableSize);

constexpr auto kCommandTable = BuildCommands();
constexpr auto kResponseTable = BuildResponses();
constexpr auto kCodeTable = BuildCodes();

}  // namespace

// The extern declarations in the header give these const pointers external linkage. The tables
// have static lifetime, so a text view into one stays valid.
const uint8_t* const HayesCommandTable = kCommandTable.bytes;
const uint8_t* const HayesResponseTable = kResponseTable.bytes;
const uint8_t* const HayesCodeTable = kCodeTable.bytes;

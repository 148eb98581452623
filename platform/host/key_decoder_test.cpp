#include "platform/host/key_decoder.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

using namespace std::literals;

namespace host {
namespace {

constexpr uint8_t S = 0x02, C = 0x04, A = 0x08;  // left Shift, Ctrl, Alt at 0040:0017

std::string Printable(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1B) {
      out += "ESC ";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X ", c);
      out += hex;
    } else {
      out += char(c);
    }
  }
  return out;
}

std::string Show(const BiosKey& k) {
  char text[32];
  snprintf(text, sizeof text, "%02X/%02X/%02X", k.ch, k.scan, k.shiftFlags);
  return text;
}

std::vector<BiosKey> DecodeAll(std::string_view bytes, KeyDecoder::Flavour flavour) {
  KeyDecoder decoder(flavour);
  decoder.Feed(bytes);
  std::vector<BiosKey> keys;
  BiosKey key;
  while (decoder.Next(key, true)) keys.push_back(key);
  return keys;
}

struct Case {
  std::string_view bytes;
  BiosKey key;
};

void CheckTable(std::initializer_list<Case> cases,
                KeyDecoder::Flavour flavour = KeyDecoder::Flavour::kRxvt) {
  for (const Case& c : cases) {
    std::vector<BiosKey> keys = DecodeAll(c.bytes, flavour);
    std::string got;
    for (const BiosKey& k : keys) got += Show(k) + " ";
    EXPECT_TRUE(keys.size() == 1 && keys[0] == c.key)
        << "input: " << Printable(c.bytes) << "\n  want: " << Show(c.key) << "\n  got:  " << got;
  }
}

TEST(KeyDecoder, PlainAndControlKeys) {
  CheckTable({
      {"a", {0x61, 0x1E, 0}},
      {"A", {0x41, 0x1E, S}},
      {"1", {0x31, 0x02, 0}},
      {"!", {0x21, 0x02, S}},
      {" ", {0x20, 0x39, 0}},
      {"~", {0x7E, 0x29, S}},
      {"/", {0x2F, 0x35, 0}},
      {"\r", {0x0D, 0x1C, 0}},
      {"\t", {0x09, 0x0F, 0}},
      {"\x7F", {0x08, 0x0E, 0}},
      {"\x08", {0x08, 0x0E, 0}},
      {"\x1B", {0x1B, 0x01, 0}},
      {"\x01", {0x01, 0x1E, C}},
      {"\x1A", {0x1A, 0x2C, C}},
      {"\x0A", {0x0A, 0x24, C}},
      {"\x1C", {0x1C, 0x2B, C}},
      {"\x1F", {0x1F, 0x0C, C | S}},
      {"\xC3\xA9", {0x82, 0x00, 0}},      // é
      {"\xE2\x96\x91", {0xB0, 0x00, 0}},  // ░
      {"\xE2\x94\x80", {0xC4, 0x00, 0}},  // ─
      {"\0"sv, {0x00, 0x03, C}},          // Ctrl-@ / Ctrl-Space
  });
}

TEST(KeyDecoder, CursorAndEditingKeysInEveryDialect) {
  CheckTable({
      // xterm, normal and application cursor mode
      {"\x1B[A", {0, 0x48, 0}},
      {"\x1BOA", {0, 0x48, 0}},
      {"\x1B[B", {0, 0x50, 0}},
      {"\x1B[C", {0, 0x4D, 0}},
      {"\x1B[D", {0, 0x4B, 0}},
      {"\x1B[H", {0, 0x47, 0}},
      {"\x1BOH", {0, 0x47, 0}},
      {"\x1B[F", {0, 0x4F, 0}},
      {"\x1BOF", {0, 0x4F, 0}},
      // vt220 / tmux / screen / Linux console / rxvt
      {"\x1B[1~", {0, 0x47, 0}},
      {"\x1B[4~", {0, 0x4F, 0}},
      {"\x1B[7~", {0, 0x47, 0}},
      {"\x1B[8~", {0, 0x4F, 0}},
      {"\x1B[2~", {0, 0x52, 0}},
      {"\x1B[3~", {0, 0x53, 0}},
      {"\x1B[5~", {0, 0x49, 0}},
      {"\x1B[6~", {0, 0x51, 0}},
      // xterm modifiers
      {"\x1B[1;2A", {0, 0x48, S}},
      {"\x1B[1;5A", {0, 0x8D, C}},
      {"\x1B[1;3A", {0, 0x98, A}},
      {"\x1B[1;5D", {0, 0x73, C}},
      {"\x1B[1;5C", {0, 0x74, C}},
      {"\x1B[1;2F", {0, 0x4F, S}},
      {"\x1B[1;5H", {0, 0x77, C}},
      {"\x1B[3;5~", {0, 0x93, C}},
      {"\x1B[5;5~", {0, 0x84, C}},
      {"\x1B[6;3~", {0, 0xA1, A}},
      {"\x1B[3;2~", {0, 0x53, S}},
      {"\x1B[1;6B", {0, 0x91, C | S}},
      {"\x1B[1;9A", {0, 0x98, A}},  // Meta counts as Alt
      // rxvt suffixes and shifted/ctrl cursor keys
      {"\x1B[a", {0, 0x48, S}},
      {"\x1BOa", {0, 0x8D, C}},
      {"\x1BOd", {0, 0x73, C}},
      {"\x1B[7$", {0, 0x47, S}},
      {"\x1B[7^", {0, 0x77, C}},
      {"\x1B[3@", {0, 0x93, C | S}},
      // Alt as an ESC prefix on a sequence
      {"\x1B\x1B[A", {0, 0x98, A}},
      {"\x1B\x1BOD", {0, 0x9B, A}},
      // Shift-Tab
      {"\x1B[Z", {0, 0x0F, S}},
  });
}

TEST(KeyDecoder, FunctionKeys) {
  CheckTable({
      {"\x1BOP", {0, 0x3B, 0}},     {"\x1BOS", {0, 0x3E, 0}},
      {"\x1B[11~", {0, 0x3B, 0}},   {"\x1B[15~", {0, 0x3F, 0}},
      {"\x1B[17~", {0, 0x40, 0}},   {"\x1B[21~", {0, 0x44, 0}},
      {"\x1B[23~", {0, 0x85, 0}},   {"\x1B[24~", {0, 0x86, 0}},
      {"\x1B[1;2P", {0, 0x54, S}},  {"\x1B[1;5Q", {0, 0x5F, C}},
      {"\x1B[1;3S", {0, 0x6B, A}},  {"\x1B[15;2~", {0, 0x58, S}},
      {"\x1B[21;5~", {0, 0x67, C}}, {"\x1B[24;2~", {0, 0x88, S}},
      {"\x1B[23;3~", {0, 0x8B, A}}, {"\x1BO2P", {0, 0x54, S}},
      {"\x1B[[A", {0, 0x3B, 0}},    {"\x1B[[E", {0, 0x3F, 0}},   // Linux console
      {"\x1B[25~", {0, 0x56, S}},   {"\x1B[34~", {0, 0x5D, S}},  // rxvt Shift-F3, F10
      {"\x1B[11^", {0, 0x5E, C}},   {"\x1B[24$", {0, 0x88, S}},
  });
  CheckTable({{"\x1B[25~", {0, 0x54, S}}, {"\x1B[34~", {0, 0x5B, S}}}, KeyDecoder::Flavour::kLinux);
}

TEST(KeyDecoder, AltAndCtrlWithCharacters) {
  CheckTable({
      {"\x1B"
       "a",
       {0, 0x1E, A}},
      {"\x1B"
       "A",
       {0, 0x1E, A | S}},
      {"\x1B"
       "z",
       {0, 0x2C, A}},
      {"\x1B"
       "1",
       {0, 0x78, A}},
      {"\x1B"
       "0",
       {0, 0x81, A}},
      {"\x1B"
       "-",
       {0, 0x82, A}},
      {"\x1B"
       "=",
       {0, 0x83, A}},
      {"\x1B"
       "[",
       {0, 0x1A, A}},
      {"\x1B"
       "O",
       {0, 0x18, A | S}},
      {"\x1B\x7F", {0, 0x0E, A}},
      {"\x1B\r", {0, 0x1C, A}},
      {"\x1B\t", {0, 0xA5, A}},
      {"\x1B\x01", {0, 0x1E, A | C}},
      // xterm's modified character keys
      {"\x1B[97;5u", {0x01, 0x1E, C}},
      {"\x1B[97;3u", {0, 0x1E, A}},
      {"\x1B[27;5;97~", {0x01, 0x1E, C}},
      {"\x1B[13;5u", {0x0A, 0x1C, C}},
      {"\x1B[9;5u", {0, 0x94, C}},
  });
}

TEST(KeyDecoder, WaitsForTheRestOfASequence) {
  KeyDecoder d;
  BiosKey key;
  for (const char* part : {"\x1B", "[", "1", ";", "5"}) {
    d.Feed(part);
    EXPECT_FALSE(d.Next(key, false)) << "after " << Printable(part);
    EXPECT_TRUE(d.Holding());
  }
  d.Feed("A");
  ASSERT_TRUE(d.Next(key, false));
  EXPECT_EQ(key, (BiosKey{0, 0x8D, C}));
  // A lone ESC waits until no more is coming, then is the Escape key.
  d.Feed("\x1B");
  EXPECT_FALSE(d.Next(key, false));
  ASSERT_TRUE(d.Next(key, true));
  EXPECT_EQ(key, (BiosKey{0x1B, 0x01, 0}));
  // A UTF-8 character split over two reads.
  d.Feed("\xE2\x96");
  EXPECT_FALSE(d.Next(key, false));
  d.Feed("\x88");
  ASSERT_TRUE(d.Next(key, false));
  EXPECT_EQ(key.ch, 0xDB);  // █
  EXPECT_FALSE(d.Holding());
}

TEST(KeyDecoder, DropsWhatIsNoKeyAndKeepsWhatFollows) {
  struct Run {
    std::string_view bytes;
    std::string_view keys;  // the characters of the keys decoded, in order
  };
  for (Run r : {Run{"\x1B[200~hi\x1B[201~", "hi"},  // bracketed paste marks
                Run{"\x1B[Ix\x1B[O", "x"},          // focus in/out
                Run{"\x1B[?1;2cy", "y"},            // a device attributes reply
                Run{"\x1B[99~z", "z"},              // unknown numbered key
                Run{"\x1B[1\x1B[Bq", "\0q"sv},      // broken sequence, then Down
                Run{"\xFFk\xE2\x82\xAC.", "k."},    // bad byte; euro sign (no CP437)
                Run{"\x1B\x1Bx", "\x1B\0"sv},       // Escape, then Alt-x
                Run{"\x1B\x1B", "\x1B\x1B"}}) {     // Escape twice
    KeyDecoder d;
    d.Feed(r.bytes);
    std::string got;
    BiosKey key;
    while (d.Next(key, true)) got += char(key.ch);
    EXPECT_EQ(got, r.keys) << "input: " << Printable(r.bytes);
  }
}

}  // namespace
}  // namespace host

#include "platform/host/caller_utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

using Bytes = std::string;

Bytes ToCaller(const Bytes& in) {
  Utf8ToCaller encoder;
  std::vector<uint8_t> out;
  for (char c : in) encoder.Encode(uint8_t(c), out);
  return Bytes(out.begin(), out.end());
}

// What the caller's bytes become, given in one read or cut into reads of `piece` bytes.
Bytes FromCaller(const Bytes& in, size_t piece) {
  Utf8FromCaller decoder;
  std::vector<uint8_t> out;
  const auto* data = reinterpret_cast<const uint8_t*>(in.data());
  for (size_t at = 0; at < in.size(); at += piece) {
    decoder.Decode(data + at, std::min(piece, in.size() - at), out);
  }
  return Bytes(out.begin(), out.end());
}

TEST(Utf8ToCaller, GlyphsGoOutAsUtf8AndControlsAndSequencesAsTheyAre) {
  struct {
    Bytes in, out;
  } cases[] = {
      {"plain text\r\n", "plain text\r\n"},
      {"\xC9\xCD\xBB", "\u2554\u2550\u2557"},  // a box's top
      {"J\x81rgen", "J\u00FCrgen"},
      {"\x1B[1;33m\xDB\x1B[0m", "\x1B[1;33m\u2588\x1B[0m"},
      {"\x07\x08\x09\x0C", "\x07\x08\x09\x0C"},  // bell, backspace, tab, form feed
      {"\x7F\xFF", "\u2302 "},
      // A byte of a sequence's parameters is left alone, and the text after it is not.
      {"\x1B[\xB3\xB3m\xB3", "\x1B[\xB3\xB3m\u2502"},
      {"\x1B"
       "7\xB3",
       "\x1B"
       "7\u2502"},
  };
  for (auto& c : cases) EXPECT_EQ(ToCaller(c.in), c.out) << c.in;
}

TEST(Utf8FromCaller, TypedUtf8ComesInAsCp437WholeOrAsAQuestionMark) {
  struct {
    Bytes in, out;
  } cases[] = {
      {"abc\r\x1B[A", "abc\r\x1B[A"},
      {"J\u00FCrgen", "J\x81rgen"},
      {"\u00C4\u00D6\u00DC\u00DF\u00E9\u00F1", "\x8E\x99\x9A\xE1\x82\xA4"},
      {"\u2592\u03C0\u00B0", "\xB1\xE3\xF8"},
      {"\u20AC5", "?5"},      // no CP437 code
      {"\U0001F600!", "?!"},  // four bytes, none either
      {"\xC3"
       "a",
       "?a"},                // cut short by an ASCII byte, which stays
      {"\x80\xBFx", "??x"},  // continuations on their own
      {"\xC0\x81", "?"},     // an over-long form of a control code
      {"\xFE\xFF", "??"},
  };
  for (auto& c : cases) {
    for (size_t piece : {c.in.size(), size_t(1), size_t(2)}) {
      if (piece == 0) continue;
      EXPECT_EQ(FromCaller(c.in, piece), c.out) << c.in << " in reads of " << piece;
    }
  }
}

}  // namespace
}  // namespace host

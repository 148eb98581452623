#include "platform/host/caller_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

using Bytes = std::string;

// A text with its ESC characters spelled out, for test messages.
std::string Printable(const Bytes& text) {
  std::string out;
  for (char c : text) out += c == '\x1B' ? std::string("<ESC>") : std::string(1, c);
  return out;
}

// What `keys` gives fed at nowUs, in one read or a byte at a time.
Bytes Feed(CallerKeys& keys, const Bytes& in, int64_t nowUs = 0, bool byteByByte = false) {
  std::vector<uint8_t> out;
  const auto* data = reinterpret_cast<const uint8_t*>(in.data());
  if (byteByByte) {
    for (size_t i = 0; i < in.size(); ++i) keys.Feed(data + i, 1, nowUs, out);
  } else {
    keys.Feed(data, in.size(), nowUs, out);
  }
  return Bytes(out.begin(), out.end());
}

Bytes Flush(CallerKeys& keys) {
  std::vector<uint8_t> out;
  keys.Flush(out);
  return Bytes(out.begin(), out.end());
}

TEST(CallerKeys, TodaysSpellingsBecomeTheBbsOnesAndTheRestPassesByteForByte) {
  struct {
    Bytes in, out;
  } cases[] = {
      {"\x1BOA\x1BOB\x1BOC\x1BOD", "\x1B[A\x1B[B\x1B[C\x1B[D"},
      {"\x1B[1~\x1B[7~\x1BOH", "\x1B[H\x1B[H\x1B[H"},
      {"\x1B[4~\x1B[8~\x1B[F\x1BOF", "\x1B[K\x1B[K\x1B[K\x1B[K"},
      {"\x1B[3~", "\xD3"},
      {"ab\x7F"
       "c",
       "ab\x08"
       "c"},
      // What the door knows already, and what is none of the keys above.
      {"\x1B[A\x1B[H\x1B[K\x1B[D", "\x1B[A\x1B[H\x1B[K\x1B[D"},
      {Bytes("\xFF\x00\x08\r", 4), Bytes("\xFF\x00\x08\r", 4)},
      {"\x1B[2~\x1B[5~\x1B[1;5D\x1B[3;5~", "\x1B[2~\x1B[5~\x1B[1;5D\x1B[3;5~"},
      {"\x1BOP\x1Bx\x1BO\x1B[", "\x1BOP\x1Bx\x1BO\x1B["},
      {"\x1B\x1B[3~", "\x1B\xD3"},
      {"\x1B[1\x1B[4~", "\x1B[1\x1B[K"},
      {"\x1B[7\x7F", "\x1B[7\x08"},
  };
  for (const auto& c : cases) {
    for (bool byteByByte : {false, true}) {
      CallerKeys keys;
      Bytes out = Feed(keys, c.in, 0, byteByByte);
      out += Flush(keys);
      EXPECT_EQ(out, c.out) << Printable(c.in) << (byteByByte ? " a byte at a time" : "");
      EXPECT_FALSE(keys.Holding());
    }
  }
}

TEST(CallerKeys, APartialSequenceWaitsForItsNextByteOnlySoLong) {
  CallerKeys keys;
  // Each byte in time for the one before: one key, however long the whole takes.
  EXPECT_EQ(Feed(keys, "\x1B", 0), "");
  EXPECT_EQ(Feed(keys, "[", 45'000), "");
  EXPECT_EQ(Feed(keys, "3", 90'000), "");
  EXPECT_EQ(Feed(keys, "~", 135'000), "\xD3");
  // A lone ESC goes on once its next byte is late; so does a sequence cut short.
  std::vector<uint8_t> out;
  EXPECT_EQ(Feed(keys, "\x1B", 200'000), "");
  keys.Expire(249'999, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(keys.DeadlineUs(), 250'000);
  keys.Expire(250'000, out);
  EXPECT_EQ(Bytes(out.begin(), out.end()), "\x1B");
  EXPECT_EQ(Feed(keys,
                 "\x1B"
                 "O",
                 300'000),
            "");
  EXPECT_EQ(Feed(keys, "A", 360'000), "\x1BOA");  // late: as it came
}

TEST(CallerKeys, ASlowLineHoldsForThreeCharacterTimes) {
  struct {
    int speed;
    int64_t gapUs;
    Bytes out;
  } cases[] = {{0, 49'000, "\x1B[K"},
               {0, 50'000, "\x1B[F"},
               {9600, 50'000, "\x1B[F"},
               {300, 99'000, "\x1B[K"},
               {300, 100'000, "\x1B[F"}};
  for (const auto& c : cases) {
    CallerKeys keys;
    keys.SetSpeed(c.speed);
    Bytes out = Feed(keys, "\x1B[", 0);
    out += Feed(keys, "F", c.gapUs);
    EXPECT_EQ(out, c.out) << c.speed << " bit/s, " << c.gapUs << " us";
  }
}

}  // namespace
}  // namespace host

#include "platform/host/charset_probe.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/host/line.h"
#include "platform/pc/clock.h"

namespace host {
namespace {

using Bytes = std::string;

CharsetProbe Answer(const Bytes& answer) {
  CharsetProbe probe;
  probe.Feed(reinterpret_cast<const uint8_t*>(answer.data()), answer.size());
  return probe;
}

Bytes Typed(const CharsetProbe& probe) {
  std::vector<uint8_t> typed = probe.TypedAhead();
  return Bytes(typed.begin(), typed.end());
}

TEST(CharsetProbe, TheColumnsMovedTellTheTerminal) {
  struct {
    const char* name;
    Bytes answer;
    bool answered, utf8;
    Bytes typed, rubOut;
  } cases[] = {
      {"UTF-8", "\x1B[3;10R\x1B[3;11R", true, true, "", "\x1B[3;10H \x1B[3;10H"},
      {"CP437", "\x1B[1;1R\x1B[1;3R", true, false, "", "\x1B[1;1H  \x1B[1;1H"},
      {"no answer", "", false, false, "", "\b\b  \b\b"},
      {"one report", "\x1B[1;1R", false, false, "", "\b\b  \b\b"},
      {"keys around the reports", "x\x1B[A\x1B[2;5Ry\x1B[2;6R\x1B", true, true, "x\x1B[Ay\x1B",
       "\x1B[2;5H \x1B[2;5H"},
      {"not a report", "\x1B[12;R\x1B[;4R", false, false, "\x1B[12;R\x1B[;4R", "\b\b  \b\b"},
      // At the right margin the cursor stays, or wraps back: the glyph is not seen as one.
      {"does not move", "\x1B[5;80R\x1B[5;80R", true, false, "", "\x1B[5;80H\x1B[5;80H"},
      {"moves back", "\x1B[5;80R\x1B[6;1R", true, false, "", "\x1B[5;80H\x1B[5;80H"},
  };
  for (auto& c : cases) {
    CharsetProbe probe = Answer(c.answer);
    EXPECT_EQ(probe.Answered(), c.answered) << c.name;
    EXPECT_EQ(probe.Utf8(), c.utf8) << c.name;
    EXPECT_EQ(Typed(probe), c.typed) << c.name;
    EXPECT_EQ(probe.RubOut(), c.rubOut) << c.name;
  }
}

// What the caller typed while the line asked reaches the door after the answer, as every key
// does: from UTF-8 once the answer says so, and rewritten as the door's line editor knows it.
TEST(CharsetProbe, KeysTypedDuringTheProbeReachTheDoorAsKeys) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  Line line(fds[0], fds[0], true, Line::Protocol::kRaw);
  const Bytes answer = "a\x1B[3;10R\xC3\xA9\x1BOA\x1B[3;11R";  // a, é and Up among the reports
  ASSERT_EQ(write(fds[1], answer.data(), answer.size()), ssize_t(answer.size()));
  pc::ManualClock clock(0);
  line.ProbeCharset(clock);
  EXPECT_TRUE(line.utf8());
  Bytes received;
  for (uint8_t byte, errors; line.Receive(byte, errors);) received += char(byte);
  EXPECT_EQ(received, "a\x82\x1B[A");
  close(fds[1]);
}

TEST(CharsetProbe, TheQuestionIsTwoReportsAroundOneCharacterInUtf8) {
  EXPECT_EQ(CharsetProbe::Question(), "\x1B[6n\u00E9\x1B[6n");
}

}  // namespace
}  // namespace host

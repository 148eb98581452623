#include "platform/host/telnet_filter.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// Feeds the stream split at every point, and in single bytes, and compares the output.
void ExpectFiltered(const std::string& in, const std::string& expected) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(in.data());
  for (size_t cut = 0; cut <= in.size(); ++cut) {
    CompressionFilter filter;
    std::string out;
    filter.Pass(bytes, cut, out);
    filter.Pass(bytes + cut, in.size() - cut, out);
    EXPECT_EQ(out, expected) << "split at " << cut;
  }
  CompressionFilter filter;
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) filter.Pass(bytes + i, 1, out);
  EXPECT_EQ(out, expected) << "byte by byte";
}

TEST(CompressionFilter, TakesOutOnlyCompressionSubnegotiations) {
  const std::string iac = "\xFF", sb = "\xFA", se = "\xF0";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"hello", "hello"},
      {"he" + iac + sb + "\x56" + iac + se + "llo", "hello"},
      {"a" + iac + sb + "\x56" + "xy" + iac + iac + "z" + iac + se + "b", "ab"},
      {"a" + iac + iac + "b", "a" + iac + iac + "b"},  // 0xFF data
      {iac + sb + "\x18" + std::string(1, 0) + "VT100" + iac + se,
       iac + sb + "\x18" + std::string(1, 0) + "VT100" + iac + se},
      {iac + "\xFB\x00" + "x", iac + "\xFB\x00" + "x"},  // WILL BINARY
      // A broken subnegotiation: the byte after its IAC is dropped by the library and the
      // next one read as a command, so SB there starts a compression subnegotiation too.
      {iac + sb + "\x27\x01" + iac + std::string(1, 0) + sb + "\x56" + "zz" + iac + se + "ok",
       iac + sb + "\x27\x01" + iac + std::string(1, 0) + "\xF1" + "ok"},
  };
  for (const Case& c : cases) ExpectFiltered(c.in, c.out);
}

}  // namespace
}  // namespace host

#include "doorkit/shell/redirections.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseRedirections, SplitsTheNamesOffTheParameters) {
  struct {
    const char* params;
    size_t start;
    const char* left;
    RedirectionNames names;
  } cases[] = {
      {"dir >list.txt", 4, "dir ", {"", "list.txt", ""}},
      {"x >>log.txt", 2, "x ", {"", ">log.txt", ""}},
      {"x >&err.txt", 2, "x ", {"", "", "err.txt"}},
      {"x >&>err.txt", 2, "x ", {"", "", ">err.txt"}},
      {"x < in.txt\t> out.txt >& err", 2, "x ", {"in.txt", "out.txt", "err"}},
      {"x >a;b", 2, "x ", {"", "a", ""}},  // a delimiter ends the name and the parse
      {"sort <in.txt >out.txt", 13, "sort <in.txt ", {"", "out.txt", ""}},
  };
  for (const auto& c : cases) {
    PString<255> params = c.params;
    RedirectionNames names;
    EXPECT_TRUE(ParseRedirections(params, c.start, names)) << c.params;
    EXPECT_EQ(params.str(), c.left) << c.params;
    EXPECT_EQ(names, c.names) << c.params;
  }
}

TEST(ParseRedirections, FailsOnAnEmptyNameOrAHandleNamedTwice) {
  for (const char* text : {">a >b", "> ", "<a <b", ">>a >b", ">a <"}) {
    PString<255> params = text;
    RedirectionNames names;
    EXPECT_FALSE(ParseRedirections(params, 0, names)) << text;
  }
}

}  // namespace

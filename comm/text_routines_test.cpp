/*
 * Runs both routines over tables of cases, with edges such as empty text and zero beside ordinary
 * ones.
 */
#include "comm/text_routines.h"

#include <gtest/gtest.h>

namespace {

// The backtick and the opening brace stand just outside a to z; bytes above 0x7F must survive.
TEST(TextRoutinesTest, UpperTextTurnsOnlyLettersAToZ) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"connect 2400/arq", "CONNECT 2400/ARQ"}, {"", ""}, {"\x82\xE9{}@`", "\x82\xE9{}@`"}};
  for (const Case& c : cases) EXPECT_EQ(UpperText(c.in).str(), c.out) << c.in;
}

TEST(TextRoutinesTest, HexWordHasFourDigits) {
  struct Case {
    uint16_t value;
    const char* text;
  } cases[] = {{0x0A3F, "0A3F"}, {0, "0000"}, {0xFFFF, "FFFF"}, {0x1000, "1000"}};
  for (const Case& c : cases) EXPECT_EQ(HexWord(c.value).str(), c.text);
}

}  // namespace

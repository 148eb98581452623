#include "doorkit/io/text_format.h"

#include <gtest/gtest.h>

namespace {

TEST(TextFormat, Numbers) {
  EXPECT_EQ(TwoDigits(0).str(), "00");
  EXPECT_EQ(TwoDigits(7).str(), "07");
  EXPECT_EQ(TwoDigits(42).str(), "42");
  EXPECT_EQ(TwoDigits(100).str(), "100");
  EXPECT_EQ(IntToStr(42, 5).str(), "   42");
  EXPECT_EQ(IntToStr(-42, 0).str(), "-42");
  EXPECT_EQ(IntToStr(123456, 3).str(), "123456");  // wider numbers take more room
  EXPECT_EQ(IntToStr(INT32_MIN, 0).str(), "-2147483648");
}

TEST(TextFormat, StrToIntDefGivesZeroForAnythingButANumber) {
  struct {
    const char* text;
    int32_t value;
  } cases[] = {{"12", 12},        {"-7", -7},
               {"+5", 5},         {"", 0},
               {"12x", 0},        {"x12", 0},
               {" 12", 0},        {"-", 0},
               {"+-5", 0},        {"2147483647", INT32_MAX},
               {"2147483648", 0}, {"-2147483648", INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(StrToIntDef(c.text), c.value) << '"' << c.text << '"';
}

TEST(TextFormat, PadRightAndCentreGiveExactlyTheWidth) {
  EXPECT_EQ(PadRight("abc", 5, '.').str(), "abc..");
  EXPECT_EQ(PadRight("abcdef", 3, '.').str(), "abc");
  EXPECT_EQ(PadRight("", 0, '.').str(), "");
  EXPECT_EQ(Centre("abcdef", 4, '*').str(), "bcde");
  EXPECT_EQ(Centre("ab", 5, '*').str(), "*ab**");
  EXPECT_EQ(Centre("abc", 3, '*').str(), "abc");
  EXPECT_EQ(Centre("", 3, '*').str(), "***");
  PString<255> title = Centre(std::string(55, 't'), 84, ' ');
  EXPECT_EQ(title.size(), 84u);
  EXPECT_EQ(title.view().find('t'), 14u);
  EXPECT_EQ(title.view().find_last_of('t'), 68u);  // 15 blanks after it
}

}  // namespace

#include "doorkit/io/colour_codes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "doorkit/control/door_control.h"
#include "doorkit/io/door_state.h"
#include "doorkit/io/door_test_rig.h"

namespace {

struct Case {
  std::string input;
  std::string expected;
};

using door_test::Printable;

class ColourCodesTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = doorState;
    savedColours_[0] = hostConfig.hostColours[0];
    savedColours_[1] = hostConfig.hostColours[3];
    hostConfig.hostColours[0] = "\x1B[0;37m";
    hostConfig.hostColours[3] = "\x1B[0;34m";
    doorState.ansi = true;
  }
  void TearDown() override {
    doorState = saved_;
    hostConfig.hostColours[0] = savedColours_[0];
    hostConfig.hostColours[3] = savedColours_[1];
  }

  static void Check(void (*translate)(PString<255>&), const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      PString<255> text(c.input);
      translate(text);
      EXPECT_EQ(Printable(text), Printable(c.expected)) << "input: " << Printable(c.input);
    }
  }

 private:
  DoorState saved_;
  HostColour savedColours_[2];
};

TEST_F(ColourCodesTest, BuildersFollowTheAttributeValue) {
  const std::vector<std::pair<uint8_t, std::string>> foreground = {
      {0, "\x1B[0;30"},   {7, "\x1B[0;37"},     {9, "\x1B[0;1;34"},   {14, "\x1B[0;1;33"},
      {129, "\x1B[5;34"}, {136, "\x1B[5;1;30"}, {143, "\x1B[5;1;37"},
  };
  for (const auto& [colour, expected] : foreground) {
    EXPECT_EQ(Printable(AnsiForeground(colour)), Printable(expected)) << int(colour);
  }
  EXPECT_EQ(Printable(AnsiBackground(1, false)), "<ESC>[44");
  EXPECT_EQ(Printable(AnsiBackground(6, true)), ";43");
}

TEST_F(ColourCodesTest, PipeCodes) {
  Check(TranslatePipeCodes, {
                                {"|09", "\x1B[0;1;34m"},
                                {"|21", "\x1B[5;34m"},
                                {"|20", "\x1B[5;30m"},
                                {"|44", "\x1B[41m"},
                                {"|15|40x", "\x1B[0;1;37m\x1B[40mx"},
                                {"Hello |04world", "Hello \x1B[0;31mworld"},
                                {"|51a|54", "\x1B[0;37ma\x1B[0;34m"},
                                // codes without an entry disappear
                                {"a|17b|39|48|50|55|59c", "abc"},
                                // anything else stays, bar included
                                {"end|0", "end|0"},
                                {"|7x", "|7x"},
                                {"|60|0x|", "|60|0x|"},
                                {"a|b", "a|b"},
                                {"||01", "|\x1B[0;34m"},
                                {"@X1F|", "@X1F|"},
                            });
}

TEST_F(ColourCodesTest, AtCodes) {
  Check(TranslateAtCodes, {
                              {"@X1E", "\x1B[1;33;44m"},
                              {"@X4F", "\x1B[0;1;41m"},
                              {"@X0C", "\x1B[0m\x1B[1;31m"},
                              {"@X8A", "\x1B[0;32m\x1B[5m"},
                              {"@X0F", "\x1B[0m\x1B[1;37m"},
                              {"@x07hi", "\x1B[0m\x1B[0;37mhi"},
                              {"@X91@X94", "\x1B[0;37m\x1B[0;34m"},
                              {"@X90", "\x1B[00m"},
                              // recognised, but the digits as written are not a key
                              {"a@x0fb", "ab"},
                              {"@X95@X9F@X1e", ""},
                              // not codes at all
                              {"@XG1", "@XG1"},
                              {"@USERNAME@", "@USERNAME@"},
                              {"50% @ home", "50% @ home"},
                              {"@X1", "@X1"},
                              {"@@X07", "@\x1B[0m\x1B[0;37m"},
                              {"|09", "|09"},
                          });
}

TEST_F(ColourCodesTest, WithoutAnsiCodesVanish) {
  doorState.ansi = false;
  Check(TranslatePipeCodes, {{"Hello |04world", "Hello world"}, {"|7x|51", "|7x"}});
  Check(TranslateAtCodes, {{"@X1Ftest", "test"}, {"@XG1@X91", "@XG1"}});
}

TEST_F(ColourCodesTest, GrowthIsCutAt255) {
  std::string codes, sequences;
  for (int i = 0; i < 60; ++i) codes += "|15", sequences += "\x1B[0;1;37m";
  PString<255> text(codes);
  TranslatePipeCodes(text);
  EXPECT_EQ(text.view(), std::string_view(sequences).substr(0, 255));
}

TEST(AtCodeTable, HoldsEveryKeyOnceInTableOrder) {
  auto table = AtCodeTable();
  ASSERT_EQ(table.size(), 149u);
  std::set<std::string> keys;
  for (const AtCode& code : table) keys.insert(std::string(code.key, 2));
  EXPECT_EQ(keys.size(), 149u);
  EXPECT_EQ(std::string(table[0].key, 2), "00");
  EXPECT_EQ(std::string(table[10].key, 2), "0A");
  EXPECT_EQ(std::string(table[143].key, 2), "8F");
  const char* hostColours[] = {"91", "92", "93", "94"};
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(std::string(table[143 + n].key, 2), hostColours[n - 1]);
    EXPECT_EQ(table[143 + n].hostColour, n);
  }
  EXPECT_EQ(std::string(table[148].key, 2), "90");
}

TEST(AtCodeTable, SampleEntries) {
  const std::vector<std::pair<std::string, std::string>> samples = {
      {"00", "\x1B[0m\x1B[0;30m"}, {"08", "\x1B[0m\x1B[1;30m"}, {"17", "\x1B[0;37;44m"},
      {"1E", "\x1B[1;33;44m"},     {"38", "\x1B[1;30;46m"},     {"4F", "\x1B[0;1;41m"},
      {"7F", "\x1B[0;1;47m"},      {"80", "\x1B[0;30m\x1B[5m"}, {"87", "\x1B[0;37m\x1B[5m"},
      {"88", "\x1B[1;30m\x1B[5m"}, {"89", "\x1B[0;34m\x1B[5m"}, {"8F", "\x1B[0;37m\x1B[5m"},
      {"90", "\x1B[00m"},
  };
  for (const auto& [key, sequence] : samples) {
    const AtCode* code = FindAtCode(key[0], key[1]);
    ASSERT_NE(code, nullptr) << key;
    EXPECT_EQ(code->hostColour, 0) << key;
    EXPECT_EQ(Printable(code->Sequence()), Printable(sequence)) << key;
  }
  EXPECT_EQ(FindAtCode('0', 'f'), nullptr);
  EXPECT_EQ(FindAtCode('9', '5'), nullptr);
}

}  // namespace

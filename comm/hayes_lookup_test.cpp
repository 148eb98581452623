// The Hayes tables and what is read out of them: commands by code, numeric and verbal
// answers, speed words, the speed after CONNECT and trimming.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "comm/hayes.h"

namespace {

// Checks the built-in tables byte by byte at their start, then the lookups that walk them, then
// the helpers that turn an answer into a speed or a trimmed text. The lookup tests run against the
// real Hayes tables, so a changed entry can fail them as well as a changed walk. One small
// handmade table covers the end mark of the numeric codes. No port or modem is involved, and the
// tests share no state.
TEST(HayesTables, EachSitsBehindItsLabel) {
  struct Case {
    const uint8_t* table;
    std::string_view label;
  };
  for (const Case c :
       {Case{HayesCommandTable, "hayes commands"}, Case{HayesResponseTable, "hayes responses"},
        Case{HayesCodeTable, "hayes codes"}}) {
    // The label's characters and its length byte lie directly before the table: for "hayes codes",
    // 11 characters, the length byte is 12 bytes back.
    const uint8_t* label = c.table - c.label.size() - 1;
    EXPECT_EQ(label[0], c.label.size());
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(label + 1), c.label.size()), c.label);
  }
  const uint8_t firstCommand[] = {3, 0x07, 'A', 1};
  const uint8_t firstResponse[] = {8, 'C', 'O', 'N', 'N', 'E', 'C', 'T', 1};
  const uint8_t secondCode[] = {1, 0x00, 0x02, 1};
  EXPECT_EQ(std::memcmp(HayesCommandTable, firstCommand, sizeof firstCommand), 0);
  EXPECT_EQ(std::memcmp(HayesResponseTable, firstResponse, sizeof firstResponse), 0);
  // The first code entry is four zero bytes, which an unfilled table would show as well, so the
  // entry at offset 4 is compared instead.
  EXPECT_EQ(std::memcmp(HayesCodeTable + 4, secondCode, sizeof secondCode), 0);
}

TEST(HayesTables, CommandsAreFoundByTheirCode) {
  struct Case {
    int code;
    bool found;
    std::string_view text;
    uint8_t flags;
  };
  // Code 18 is a gap inside the table's range, while 0 and 22 lie on either side of it. Code 12
  // shares its text "S" with code 11, so only the code tells them apart.
  const Case cases[] = {
      {1, true, "A", 0x07},  {2, true, "A/", 0x00},  {4, true, "D", 0x0F},
      {12, true, "S", 0x03}, {20, true, "&D", 0x03}, {21, true, "+++", 0x00},
      {18, false, "", 0},    {0, false, "", 0},      {22, false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::string_view text;
    uint8_t flags = 0;
    ASSERT_EQ(FindModemCommand(HayesCommandTable, c.code, text, flags), c.found);
    // A failed lookup leaves text and flags unset, so there is nothing further to compare.
    if (!c.found) continue;
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(flags, c.flags);
  }
}

TEST(HayesTables, NumericAnswersAreLookedUpToTheEndMark) {
  struct Case {
    int response;
    bool found;
    uint8_t resultClass;
    uint16_t speedWord;
  };
  // Answer 9 is listed with class 99, whereas 11 and 12 are not listed at all. Answer 255 sits in
  // the last entry, so finding it takes a walk over the whole table.
  const Case cases[] = {
      {0, true, 0, 0x0000},  {1, true, 1, 0x0002},   {5, true, 1, 0x0008}, {9, true, 99, 0},
      {10, true, 1, 0x0010}, {255, true, 0, 0x0000}, {11, false, 0, 0},    {12, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.response);
    uint8_t resultClass = 0;
    uint16_t speedWord = 0;
    ASSERT_EQ(FindNumericResponse(HayesCodeTable, c.response, resultClass, speedWord), c.found);
    if (!c.found) continue;
    EXPECT_EQ(resultClass, c.resultClass);
    EXPECT_EQ(speedWord, c.speedWord);
  }
  // The first entry is looked at even when its numeric answer is 0; the next 0 ends.
  const uint8_t table[] = {0, 0, 0, 7, 0, 0, 0, 8, 3, 0, 0, 9};
  uint8_t resultClass = 0;
  uint16_t speedWord = 0;
  EXPECT_TRUE(FindNumericResponse(table, 0, resultClass, speedWord));
  EXPECT_EQ(resultClass, 7);
  // The entry for 3 lies behind the second 0, at offset 8, and the walk has already ended at
  // offset 4.
  EXPECT_FALSE(FindNumericResponse(table, 3, resultClass, speedWord));
}

TEST(HayesTables, TheLongestTextFoundInAVerbalAnswerGivesItsClass) {
  struct Case {
    std::string text;
    uint8_t resultClass;
  };
  // Entries match anywhere in the answer: "NO DIALTONE" is found through "NO DIAL", and "RINGING"
  // through "RING". The empty answer contains no entry and stays unknown.
  const Case cases[] = {
      {"OK", kResultOk},
      {"ok", kResultOk},
      {"NO DIALTONE", kResultNoDialTone},
      {"RINGING", kResultRing},
      {"CONNECT 2400 OK", kResultConnect},  // CONNECT outweighs OK
      {"BUSY NO TONE", kResultNoDialTone},  // NO TONE outweighs BUSY
      {"ERROR VOICE", kResultError},        // as long as each other: the first in the table
      {"NO CARRIER", kResultNoCarrier},
      {"HELLO", kResultUnknown},
      {"", kResultUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MatchVerbalResponse(HayesResponseTable, PString<255>(c.text)), c.resultClass);
  }
}

TEST(HayesAnswers, SpeedWordsGiveTheirSpeedWhateverTheErrorCorrectionBit) {
  struct Case {
    uint16_t word;
    int32_t bps;
  };
  // 0x0005 and 0x0201 carry the error-correction bit beside their speed. 0x0018 has two speed bits
  // and so names none. 0x0400 lies outside the mask, as does the top bit of 0x8010, which leaves
  // 0x0010 and gives 2400.
  const Case cases[] = {
      {0x0004, 600},  {0x0005, 600},  {0x0008, 1200},  {0x0010, 2400},  {0x0020, 4800},
      {0x0040, 7200}, {0x0080, 9600}, {0x0100, 12000}, {0x0201, 14400}, {0x0000, 0},
      {0x0002, 0},    {0x0018, 0},    {0x0400, 0},     {0x8010, 2400},
  };
  for (const Case& c : cases) EXPECT_EQ(SpeedWordToBps(c.word), c.bps) << std::hex << c.word;
}

TEST(HayesAnswers, TheSpeedIsTheNumberAfterConnect) {
  // Only the record's two end characters matter here, so it is used as constructed, without a
  // port. The "2400/ARQ" case needs '/' to be one of them.
  ModemRecord record;
  struct Case {
    std::string text;
    int32_t bps;
  };
  // Outer blanks are trimmed, so "  57600 " is a number, but "14400 LAPM" is rejected whole
  // because of what follows its digits.
  const Case cases[] = {
      {"CONNECT 2400/ARQ", 2400}, {"connect 9600", 9600},
      {"CONNECT 12000\r", 12000}, {"CONNECT", 0},
      {"CONNECT FAST", 0},        {"RING", 0},
      {"CARRIER 2400", 0},        {"CONNECT  57600 ", 57600},
      {"CONNECT 14400 LAPM", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseConnectSpeed(&record, c.text), c.bps) << c.text;
  record.SpeedEnd = ' ';
  EXPECT_EQ(ParseConnectSpeed(&record, "CONNECT 14400 LAPM"), 0) << "the blank after CONNECT";
  // With no blank before the digits, the one behind them ends the number.
  EXPECT_EQ(ParseConnectSpeed(&record, "CONNECT14400 LAPM"), 14400);
}

TEST(HayesAnswers, TrimmingTakesControlCharactersAndBlanksFromBothEnds) {
  EXPECT_EQ(TrimBlanks("\r\n  OK \r\n").str(), "OK");
  // 0x7F is greater than a blank, so it counts as text and stays.
  EXPECT_EQ(TrimBlanks("\x01 NO CARRIER\x7F").str(), "NO CARRIER\x7F");
  // When nothing but blanks is given, the trim from the back empties the view and the trim from
  // the front must cope with that.
  EXPECT_EQ(TrimBlanks(" \t\r").str(), "");
}

}  // namespace

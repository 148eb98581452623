// The drop-file readers against files as hosts write them: what each line gives the call,
// and the line a bad file is refused at.
#include "tools/delkor-launch/drop_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

// A drop file of `count` lines, each "0" unless `lines` gives it (counted from 1), joined
// with CR LF as DOS hosts write them.
std::string DropText(size_t count, const std::map<size_t, std::string>& lines) {
  std::string text;
  for (size_t i = 1; i <= count; ++i) {
    const auto it = lines.find(i);
    text += (it == lines.end() ? "0" : it->second) + "\r\n";
  }
  return text;
}

DropCall Parsed(DropFormat format, const std::string& text) {
  DropCall call;
  DropError error;
  EXPECT_TRUE(ParseDropFile(format, text, call, error))
      << "line " << error.line << ": " << error.message;
  return call;
}

TEST(DropFileTest, Door32GivesTheSocketTheCallerAndTheNode) {
  const DropCall call = Parsed(DropFormat::kDoor32, DropText(11, {{1, "2"},
                                                                  {2, "7"},
                                                                  {3, "115200"},
                                                                  {4, "Mystic BBS 1.12"},
                                                                  {6, "Jürgen Müller"},
                                                                  {7, "JM"},
                                                                  {8, "110"},
                                                                  {9, "45"},
                                                                  {10, "1"},
                                                                  {11, "13"}}));
  EXPECT_EQ(call.line, CallLine::kSocket);
  EXPECT_EQ(call.socket, 7);
  EXPECT_EQ(call.baudRate, 115200);
  EXPECT_EQ(call.bbsName, "Mystic BBS 1.12");
  EXPECT_EQ(call.userName, "Jürgen Müller");
  EXPECT_EQ(call.securityLevel, 110);
  EXPECT_EQ(call.minutesLeft, 45);
  EXPECT_TRUE(call.ansi);
  EXPECT_EQ(call.node, 13u);
}

TEST(DropFileTest, DoorSysGivesTheFieldsOfTheLongForm) {
  const DropCall call = Parsed(DropFormat::kDoorSys, DropText(52, {{1, "COM1:"},
                                                                   {2, "38400"},
                                                                   {4, "300"},
                                                                   {5, "115200"},
                                                                   {10, "JOE CALLER"},
                                                                   {11, "Springfield"},
                                                                   {12, "555-0100"},
                                                                   {15, "20"},
                                                                   {16, "12"},
                                                                   {17, "03/14/26"},
                                                                   {19, "60"},
                                                                   {20, "GR"},
                                                                   {21, "24"},
                                                                   {35, "THE SYSOP"},
                                                                   {50, "a fine caller"}}));
  EXPECT_EQ(call.line, CallLine::kSerial);
  EXPECT_EQ(call.baudRate, 38400);
  EXPECT_EQ(call.lockedRate, 115200);
  EXPECT_EQ(call.node, 300u);
  EXPECT_EQ(call.userName, "JOE CALLER");
  EXPECT_EQ(call.userLocation, "Springfield");
  EXPECT_EQ(call.userPhone, "555-0100");
  EXPECT_EQ(call.securityLevel, 20);
  EXPECT_EQ(call.totalCalls, 12);
  EXPECT_EQ(call.lastDate, "03/14/26");
  EXPECT_EQ(call.minutesLeft, 60);
  EXPECT_TRUE(call.ansi);
  EXPECT_EQ(call.screenLines, 24);
  EXPECT_EQ(call.sysopName, "THE SYSOP");
  EXPECT_EQ(call.userComment, "a fine caller");
}

// DORINFO1.DEF is node 1 to some hosts and the name of the file on every node to others:
// the launcher takes no node from it.
TEST(DropFileTest, DorinfoJoinsTheNamesAndGivesNoNode) {
  const DropCall call = Parsed(DropFormat::kDorinfo, DropText(13, {{1, "TEST BBS"},
                                                                   {2, "THE"},
                                                                   {3, "SYSOP"},
                                                                   {4, "COM0"},
                                                                   {5, "0 BAUD,N,8,1"},
                                                                   {7, "JOE"},
                                                                   {8, "CALLER"},
                                                                   {9, "Springfield"},
                                                                   {10, "1"},
                                                                   {11, "30"},
                                                                   {12, "25"},
                                                                   {13, "-1"}}));
  EXPECT_EQ(call.line, CallLine::kLocal);
  EXPECT_EQ(call.bbsName, "TEST BBS");
  EXPECT_EQ(call.sysopName, "THE SYSOP");
  EXPECT_EQ(call.userName, "JOE CALLER");
  EXPECT_EQ(call.userLocation, "Springfield");
  EXPECT_TRUE(call.ansi);
  EXPECT_EQ(call.securityLevel, 30);
  EXPECT_EQ(call.minutesLeft, 25);
  EXPECT_EQ(call.node, std::nullopt);
}

// Values a host writes that differ from the plain case, each in a file otherwise all "0".
TEST(DropFileTest, ValuesAreReadAsHostsWriteThem) {
  struct Case {
    DropFormat format;
    std::map<size_t, std::string> lines;
    bool (*holds)(const DropCall&);
  };
  const Case cases[] = {
      {DropFormat::kDoor32,
       {{1, "0"}},
       [](const DropCall& c) { return c.line == CallLine::kLocal; }},
      {DropFormat::kDoor32,
       {{1, "1"}},
       [](const DropCall& c) { return c.line == CallLine::kSerial; }},
      {DropFormat::kDoor32, {{9, "-5"}}, [](const DropCall& c) { return c.minutesLeft == 0; }},
      {DropFormat::kDoor32,
       {{9, "99999"}},
       [](const DropCall& c) { return c.minutesLeft == 32767; }},
      {DropFormat::kDoor32,
       {{8, " 255 "}},
       [](const DropCall& c) { return c.securityLevel == 255; }},
      {DropFormat::kDoor32, {{10, "0"}}, [](const DropCall& c) { return !c.ansi; }},
      {DropFormat::kDoor32,
       {{6, ""}, {7, "Night0wl"}},  // a host that gives only the alias
       [](const DropCall& c) { return c.userName == "Night0wl"; }},
      {DropFormat::kDoorSys,
       {{1, "COM0:"}},
       [](const DropCall& c) { return c.line == CallLine::kLocal; }},
      {DropFormat::kDoorSys,
       {{1, "com2"}},
       [](const DropCall& c) { return c.line == CallLine::kSerial; }},
      {DropFormat::kDoorSys, {{1, "COM1:"}, {20, "NG"}}, [](const DropCall& c) { return !c.ansi; }},
      {DropFormat::kDoorSys, {{1, "COM1:"}, {20, "7E"}}, [](const DropCall& c) { return !c.ansi; }},
      {DropFormat::kDoorSys, {{1, "COM1:"}, {20, "RIP"}}, [](const DropCall& c) { return c.ansi; }},
      {DropFormat::kDoorSys,
       {{1, "COM1:"}, {20, " gr "}},
       [](const DropCall& c) { return c.ansi; }},
      {DropFormat::kDorinfo,
       {{4, "COM1"}, {5, "38400 BAUD,N,8,1"}},
       [](const DropCall& c) { return c.baudRate == 38400 && c.line == CallLine::kSerial; }},
  };
  for (const Case& c : cases) {
    const size_t count = c.format == DropFormat::kDoorSys  ? 52
                         : c.format == DropFormat::kDoor32 ? 11
                                                           : 12;
    std::map<size_t, std::string> lines = c.lines;
    if (c.format != DropFormat::kDoor32)
      lines.emplace(c.format == DropFormat::kDoorSys ? 1 : 4, "COM0");
    std::string given;
    for (const auto& [line, value] : c.lines)
      given += " line " + std::to_string(line) + "='" + value + "'";
    EXPECT_TRUE(c.holds(Parsed(c.format, DropText(count, lines)))) << given;
  }
}

TEST(DropFileTest, ABadFileIsRefusedAtTheLineThatIsWrong) {
  struct Case {
    DropFormat format;
    std::string text;
    size_t line;
    std::string message;
  };
  const Case cases[] = {
      {DropFormat::kDoor32, DropText(10, {}), 11,
       "missing (the file has 10 lines; this form has 11)"},
      {DropFormat::kDoor32, "", 1, "missing (the file has 0 lines; this form has 11)"},
      {DropFormat::kDoor32, DropText(11, {{9, "lots"}}), 9, "'lots' is not a number"},
      {DropFormat::kDoor32, DropText(11, {{1, "3"}}), 1,
       "comm type 3 is not 0 (local), 1 (serial) or 2 (telnet)"},
      {DropFormat::kDoorSys, DropText(51, {{1, "COM0:"}}), 52,
       "missing (the file has 51 lines; this form has 52)"},
      {DropFormat::kDoorSys, DropText(52, {{1, "LPT1:"}}), 1, "'LPT1:' is not a port COM0 to COMn"},
      {DropFormat::kDorinfo, DropText(12, {{4, "COM0"}, {5, "fast"}}), 5, "'fast' is not a number"},
      {DropFormat::kDoor32, DropText(11, {{11, "-1"}}), 11, "'-1' is not a node number"},
      {DropFormat::kDoorSys, DropText(52, {{1, "COM0:"}, {4, "-3"}}), 4,
       "'-3' is not a node number"},
      // What a field holds is quoted on one short line, whatever its size and bytes.
      {DropFormat::kDoor32, DropText(11, {{9, std::string(1 << 20, '7') + "x"}}), 9,
       "'" + std::string(32, '7') + "'... is not a number"},
      {DropFormat::kDoor32, DropText(11, {{9, std::string("4\0\x1B[2J\xFF\\", 8)}}), 9,
       "'4\\x00\\x1B[2J\\xFF\\\\' is not a number"},
  };
  for (const Case& c : cases) {
    DropCall call;
    DropError error;
    EXPECT_FALSE(ParseDropFile(c.format, c.text, call, error)) << c.message;
    EXPECT_EQ(error.line, c.line) << c.message;
    EXPECT_EQ(error.message, c.message);
  }
}

TEST(DropFileTest, TheFormComesFromTheNameOrTheOption) {
  EXPECT_EQ(FormatOfFileName("/srv/bbs/node3/door32.sys"), DropFormat::kDoor32);
  EXPECT_EQ(FormatOfFileName("DOOR.SYS"), DropFormat::kDoorSys);
  EXPECT_EQ(FormatOfFileName("temp\\DORINFO1.DEF"), DropFormat::kDorinfo);
  EXPECT_EQ(FormatOfFileName("CHAIN.TXT"), std::nullopt);
  EXPECT_EQ(FormatByName("doorsys"), DropFormat::kDoorSys);
  EXPECT_EQ(FormatByName("DOOR.SYS"), std::nullopt);
}

TEST(DropFileTest, ADropFileIsFoundWhateverTheCaseOfItsName) {
  char pattern[] = "/tmp/drop_file_test.XXXXXX";
  const std::string dir = mkdtemp(pattern);
  std::ofstream(dir + "/door32.sys") << "x";
  std::ofstream(dir + "/Door.Sys") << "x";
  std::ofstream(dir + "/DOOR.SYS") << "x";
  EXPECT_EQ(FindDropFile(dir + "/DOOR32.SYS"), dir + "/door32.sys");
  EXPECT_EQ(FindDropFile(dir + "/door.sys"), dir + "/DOOR.SYS") << "the first in name order";
  EXPECT_EQ(FindDropFile(dir + "/Door.Sys"), dir + "/Door.Sys") << "the exact name first";
  EXPECT_EQ(FindDropFile(dir + "/DORINFO1.DEF"), dir + "/DORINFO1.DEF") << "none";
  EXPECT_EQ(FindDropFile(dir + "/missing/DOOR.SYS"), dir + "/missing/DOOR.SYS");
  const std::string cwd = std::filesystem::current_path();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  EXPECT_EQ(FindDropFile("DOOR32.SYS"), "door32.sys") << "in the current directory";
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace

#include "doorkit/io/share_text.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "doorkit/io/text_format.h"
#include "platform/dos/dos.h"
#include "platform/dos/test_fixture.h"
#include "platform/pc/bios.h"
#include "platform/pc/machine.h"

namespace {

namespace fs = std::filesystem;

// A fresh host directory mapped as drive C, which is also the current directory.
class ShareText : public ::testing::Test {
 protected:
  ShareText() : scope_(machine_) {
    pc::InstallBios(machine_);
    dir_.InstallDos(machine_);
  }
  pc::Machine machine_;
  pc::MachineScope scope_;
  dos::testing::TempDir dir_{"share_text"};
};

TEST_F(ShareText, ShareModeSetsTheDefaultOpenMode) {
  struct {
    bool read, write;
    uint8_t mode;
  } cases[] = {{true, true, 0x42}, {true, false, 0x22}, {false, true, 0x32}, {false, false, 0x12}};
  for (const auto& c : cases) {
    ShareMode(c.read, c.write);
    EXPECT_EQ(dos::FileMode, c.mode) << c.read << c.write;
  }
}

TEST_F(ShareText, MissingFileFailsForInputAndIsCreatedForAppend) {
  ShareTextFile file;
  EXPECT_EQ(TextFileState(file), 0);
  ShareAssign(file, "NEW.TXT", true, true);
  EXPECT_EQ(TextFileState(file), 1);
  EXPECT_EQ(TextReset(file), dos::kFileNotFound);
  EXPECT_EQ(TextFileState(file), 1);
  EXPECT_EQ(file.handle, 0xFFFF);

  ASSERT_EQ(TextAppend(file), 0);
  EXPECT_EQ(TextFileState(file), 3);  // append runs as output
  EXPECT_EQ(file.openMode, 0x42);
  EXPECT_EQ(TextWriteLn(file, "one"), 0);
  EXPECT_EQ(TextClose(file), 0);
  EXPECT_EQ(TextFileState(file), 1);

  ASSERT_EQ(TextAppend(file), 0);  // the same binding opens again
  EXPECT_EQ(TextWrite(file, "two"), 0);
  EXPECT_EQ(TextClose(file), 0);
  EXPECT_EQ(dir_.Read("NEW.TXT"), "one\r\ntwo");
}

TEST_F(ShareText, RewriteReplacesTheWholeContentAndAppendFollowsACtrlZ) {
  dir_.Write("OUT.TXT", std::string(300, 'x') + "\x1A");
  ShareTextFile file;
  ShareAssign(file, "OUT.TXT", true, false);
  ASSERT_EQ(TextAppend(file), 0);
  EXPECT_EQ(TextWrite(file, "tail"), 0);
  EXPECT_EQ(TextClose(file), 0);
  EXPECT_EQ(dir_.Read("OUT.TXT"), std::string(300, 'x') + "\x1A" + "tail");

  ASSERT_EQ(TextRewrite(file), 0);
  EXPECT_EQ(file.openMode, 0x21);
  std::string longText(200, 'y');  // more than one buffer
  EXPECT_EQ(TextWriteLn(file, longText), 0);
  EXPECT_EQ(TextClose(file), 0);
  EXPECT_EQ(dir_.Read("OUT.TXT"), longText + "\r\n");
}

TEST_F(ShareText, AReadConfigurationCannotBeOpenedForWritingElsewhere) {
  dir_.Write("MORVANE.CFG", "line\r\n");
  ShareTextFile cfg;
  ShareAssign(cfg, ".\\MORVANE.CFG", true, false);
  ASSERT_EQ(TextReset(cfg), 0);
  EXPECT_EQ(cfg.openMode, 0x20);

  dos::Handle other;
  EXPECT_EQ(dos::Open("MORVANE.CFG", dos::kAccessWrite | dos::kDenyNone, other),
            dos::kSharingViolation);
  ShareTextFile writer;
  ShareAssign(writer, "MORVANE.CFG", true, true);
  EXPECT_EQ(TextRewrite(writer), dos::kSharingViolation);
  EXPECT_EQ(TextFileState(writer), 1);
  EXPECT_EQ(dir_.Read("MORVANE.CFG"), "line\r\n");  // the refused create emptied nothing

  ShareTextFile reader;  // another node reading it too
  ShareAssign(reader, "morvane.cfg", true, false);
  EXPECT_EQ(TextReset(reader), 0);
  PString<255> text;
  EXPECT_EQ(TextReadLn(reader, text), 0);
  EXPECT_EQ(text.str(), "line");
  EXPECT_EQ(TextClose(reader), 0);
  EXPECT_EQ(TextClose(cfg), 0);

  EXPECT_EQ(dos::Open("MORVANE.CFG", dos::kAccessWrite | dos::kDenyNone, other), 0);
  dos::Close(other);
}

TEST_F(ShareText, ADisplayedFileStaysOpenToOthers) {
  dir_.Write("DEMO.ANS", "picture");
  ShareTextFile shown;
  ShareAssign(shown, "DEMO.ANS", true, true);
  ASSERT_EQ(TextReset(shown), 0);
  EXPECT_EQ(shown.openMode, 0x40);
  dos::Handle reader, writer;
  EXPECT_EQ(dos::Open("DEMO.ANS", dos::kAccessRead | dos::kDenyNone, reader), 0);
  EXPECT_EQ(dos::Open("DEMO.ANS", dos::kAccessWrite | dos::kDenyNone, writer), 0);
  dos::Close(reader);
  dos::Close(writer);
  EXPECT_EQ(TextClose(shown), 0);
}

TEST_F(ShareText, LinesEndAtCrLfCrOrLfAndLongLinesAreCut) {
  std::string bytes = "crlf\r\nlf\ncr\r" + std::string(300, 'a') + "\r\n" +
                      std::string("bin\x00\xFF\x01", 6) + "\r\n\r\nlast";
  dir_.Write("LINES.TXT", bytes + "\x1A" + "after the end");
  ShareTextFile file;
  ShareAssign(file, "LINES.TXT", true, false);
  ASSERT_EQ(TextReset(file), 0);
  std::vector<std::string> lines;
  while (!TextEof(file)) {
    PString<255> line;
    ASSERT_EQ(TextReadLn(file, line), 0);
    lines.push_back(line.str());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"crlf", "lf", "cr", std::string(255, 'a'),
                                             std::string("bin\x00\xFF\x01", 6), "", "last"}));
  char c;
  EXPECT_EQ(TextReadChar(file, c), 0);
  EXPECT_EQ(c, '\x1A');
  EXPECT_EQ(TextClose(file), 0);
}

// A disk that takes only part of a write (here: a file size limit of 10 bytes).
TEST_F(ShareText, AShortWriteIsReportedAndNothingIsWrittenTwice) {
  ShareTextFile file;
  ShareAssign(file, "FULL.TXT", true, true);
  ASSERT_EQ(TextRewrite(file), 0);
  uint16_t result;
  {
    dos::testing::FileSizeLimit disk(10);
    result = TextWriteLn(file, "0123456789abcdef");
  }
  EXPECT_EQ(result, kDiskWriteError);
  EXPECT_EQ(file.bufferPos, 0);
  EXPECT_EQ(TextClose(file), 0);
  EXPECT_EQ(dir_.Read("FULL.TXT"), "0123456789");
}

TEST_F(ShareText, WrongDirectionAndUnboundRecordsAreRefused) {
  dir_.Write("A.TXT", "a");
  ShareTextFile file;
  EXPECT_EQ(TextReset(file), kFileNotAssigned);
  ShareAssign(file, "A.TXT", true, true);
  PString<255> line;
  EXPECT_EQ(TextReadLn(file, line), kFileNotOpenForInput);
  ASSERT_EQ(TextReset(file), 0);
  EXPECT_EQ(TextWrite(file, "x"), kFileNotOpenForOutput);
  EXPECT_EQ(TextClose(file), 0);
}

TEST_F(ShareText, FileExistsOnlyForFiles) {
  dir_.Write("THERE.TXT", "");
  fs::create_directory(dir_ / "SUB");
  EXPECT_TRUE(FileExists("THERE.TXT"));
  EXPECT_TRUE(FileExists("c:\\there.txt"));
  EXPECT_FALSE(FileExists("SUB"));
  EXPECT_FALSE(FileExists("MISSING.TXT"));
  EXPECT_FALSE(FileExists(""));
}

}  // namespace

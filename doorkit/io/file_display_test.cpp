#include "doorkit/io/file_display.h"

#include <filesystem>

#include "doorkit/control/door_user.h"
#include "doorkit/io/door_test_rig.h"
#include "platform/dos/dos.h"
#include "platform/dos/test_fixture.h"

namespace {

namespace fs = std::filesystem;
using door_test::DoorRig;

// The door rig on a fresh host directory that is drive C and the current directory; the
// caller is remote, so everything shown can be read back from what was sent.
class FileDisplay : public DoorRig {
 protected:
  FileDisplay() {
    dir_.InstallDos(machine_);
    GoRemote();
  }
  ~FileDisplay() override { doorUser = DoorUser(); }

  dos::testing::TempDir dir_{"file_display"};
};

std::string Lines(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += std::to_string(i) + "\r\n";
  return text;
}

const std::string kMore = "\x1B[sMore [Y/n] >";
const std::string kBack = "\x1B[u";

TEST_F(FileDisplay, PicksTheFileByNameAndAnsiSetting) {
  struct {
    const char* what;
    std::vector<const char*> files;
    const char* name;
    bool ansi;
    const char* shown;  // the content of the file shown, "" for none
  } cases[] = {
      {"ansi: the ANSI picture before the plain one",
       {"PIC.ANS", "PIC.ASC"},
       "PIC",
       true,
       "PIC.ANS"},
      {"no ansi: the plain one", {"PIC.ANS", "PIC.ASC"}, "PIC", false, "PIC.ASC"},
      {"no ansi never takes the ANSI picture", {"PIC.ANS"}, "PIC", false, ""},
      {"ansi falls back to the plain one", {"PIC.ASC"}, "PIC", true, "PIC.ASC"},
      {"the exact name wins", {"PIC", "PIC.ANS", "PIC.ASC"}, "PIC", true, "PIC"},
      {"an extension is tried as given, then appended",
       {"PIC.TXT.ASC"},
       "PIC.TXT",
       true,
       "PIC.TXT.ASC"},
      {"names are matched without regard to case", {"PIC.ANS"}, "pic", true, "PIC.ANS"},
      {"nothing there: nothing shown", {}, "PIC", true, ""},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_.path());
    fs::create_directory(dir_.path());
    for (const char* file : c.files) dir_.Write(file, file);
    line_.sent.clear();
    doorState.ansi = c.ansi;
    DoorShowFile(c.name, false);
    EXPECT_EQ(Sent(), *c.shown ? std::string(c.shown) + "\r\n" : "") << c.what;
  }
}

TEST_F(FileDisplay, SendsEveryCharacterUntranslatedAndEndsEveryLine) {
  struct {
    const char* what;
    std::string content, sent;
  } cases[] = {
      {"CR LF lines; codes and macros in the file are not translated", "|01@X0F@USER@\r\nB\r\n",
       "|01@X0F@USER@\r\nB\r\n"},
      {"a last line without a line end still ends the line", "A\r\nB", "A\r\nB\r\n"},
      {"a lone CR ends a line", "A\rB\r", "A\r\nB\r\n"},
      {"empty lines", "\r\nA\r\n\r\n\r\nB\r\n", "\r\nA\r\n\r\n\r\nB\r\n"},
      {"a lone LF is an ordinary character", "A\nB\n", "A\nB\n\r\n"},
      {"Ctrl-Z ends the file",
       "A\r\n\x1A"
       "B\r\n",
       "A\r\n"},
      {"an empty file shows nothing", "", ""},
  };
  for (const auto& c : cases) {
    dir_.Write("TEXT", c.content);
    line_.sent.clear();
    DoorShowFile("TEXT", false);
    EXPECT_EQ(Sent(), c.sent) << c.what;
  }
}

TEST_F(FileDisplay, PausesAfterAPageLessOneLine) {
  doorUser.screenLines = 25;
  dir_.Write("LONG", Lines(1, 50));
  Caller("y ");
  DoorShowFile("LONG", true);
  EXPECT_EQ(Sent(), Lines(1, 24) + kMore + kBack + Lines(25, 48) + kMore + kBack + Lines(49, 50));
  EXPECT_TRUE(line_.script.empty());
}

TEST_F(FileDisplay, NoAtThePromptStopsAndDropsWhatIsPending) {
  doorUser.screenLines = 3;
  dir_.Write("LONG", Lines(1, 9));
  Caller("n");
  Caller("typed ahead");
  DoorShowFile("LONG", true);
  EXPECT_EQ(Sent(), Lines(1, 2) + kMore + "\r\n<flushed>");
  EXPECT_TRUE(line_.script.empty());
}

TEST_F(FileDisplay, EmptyLinesCountForThePage) {
  doorUser.screenLines = 3;
  dir_.Write("GAPS", "1\r\n\r\n\r\n4\r\n");
  Caller("yy");
  DoorShowFile("GAPS", true);
  EXPECT_EQ(Sent(), "1\r\n\r\n" + kMore + kBack + "\r\n4\r\n" + kMore + kBack);
}

TEST_F(FileDisplay, PageLengthsThatNeverPauseOrPauseEveryLine) {
  dir_.Write("LONG", Lines(1, 3));
  doorUser.screenLines = 0;  // no user file read
  DoorShowFile("LONG", true);
  EXPECT_EQ(Sent(), Lines(1, 3));

  line_.sent.clear();
  doorUser.screenLines = 1;
  Caller("xxx");
  DoorShowFile("LONG", true);
  EXPECT_EQ(Sent(), "1\r\n" + kMore + kBack + "2\r\n" + kMore + kBack + "3\r\n" + kMore + kBack);

  line_.sent.clear();
  doorUser.screenLines = 2;
  dir_.Write("LF", "1\n2\n3\n4\n");  // one long line for the count
  Caller("x");
  DoorShowFile("LF", true);
  EXPECT_EQ(Sent(), "1\n2\n3\n4\n\r\n" + kMore + kBack);
}

TEST_F(FileDisplay, ALostCarrierStopsTheDisplay) {
  dir_.Write("TEXT", "ABC\r\n");
  PortOps.WriteChar = [](ComPort*, uint8_t c) {
    door_test::line->sent += char(c);
    door_test::line->carrier = false;
  };
  DoorShowFile("TEXT", false);
  EXPECT_EQ(Sent(), "A");
}

TEST_F(FileDisplay, AFileHeldByAnotherOpenIsNotShown) {
  dir_.Write("TEXT", "A\r\n");
  dos::Handle held;
  ASSERT_EQ(dos::Open("TEXT", dos::kAccessReadWrite | dos::kDenyAll, held), 0);
  DoorShowFile("TEXT", false);
  EXPECT_EQ(Sent(), "");
  dos::Close(held);
  DoorShowFile("TEXT", false);
  EXPECT_EQ(Sent(), "A\r\n");
}

}  // namespace

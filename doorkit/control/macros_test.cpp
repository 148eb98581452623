/*
 * Runs text through ExpandMacros and compares the result with values planted in the global caller,
 * door and host records. The fixture fills those records, stops the clock at a known moment and
 * maps a temporary directory as drive C, so a CONFER.CFG or BBS.DAT written by a test is what the
 * macros read. The tests then change one field or one file and expand again, which shows what is
 * fetched at the moment of expansion.
 */
#include "doorkit/control/macros.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "doorkit/control/drop_files.h"
#include "doorkit/io/door_output.h"
#include "doorkit/io/door_test_rig.h"
#include "platform/dos/files.h"
#include "platform/dos/paths.h"
#include "platform/dos/test_fixture.h"

namespace {

// ExpandMacros works in place, so the text is first copied into a PString of the size it takes,
// and the result comes back as a std::string for comparison.
std::string Expand(std::string_view text) {
  PString<255> t = text;
  ExpandMacros(t);
  return t.str();
}

class Macros : public door_test::DoorRig {
 protected:
  Macros() {
    dir_.MapAsDriveC();
    dos::ResetHandles();
    // Matches the drive mapped above, so files written through Write() are found in the host's
    // directory.
    doorState.hostDir = "C:\\";
    doorState.nodeNumber = 2;
    doorState.carrierCheck = false;

    // Starting from a default record keeps fields set by an earlier test out of this one, since
    // doorUser is global.
    doorUser = DoorUser{};
    doorUser.userName = "JOE";
    doorUser.userLocation = "SPRINGFIELD";
    doorUser.userPhone = "555-1234";
    doorUser.lastTime = "09:15";
    doorUser.lastDate = "12-20-97";
    doorUser.securityLevel = 110;
    doorUser.lastConference = 4;
    doorUser.messagesPosted = 12;
    doorUser.messagesReceived = 34;
    doorUser.uploads = 5;
    doorUser.downloads = 6;
    doorUser.ratio = 10;
    doorUser.ratioType = 1;
    doorUser.computerType = 2;
    doorUser.timePerDay = 60;
    doorUser.topUploadCps = 1600;
    doorUser.topDownloadCps = 1700;
    doorUser.downloadPerDay = 500000;
    doorUser.uploadTotal = 2500000;
    doorUser.downloadTotal = -1;
    doorUser.totalCalls = 77;
    doorUser.minutesLeft = -3;
    // Differs from doorState.nodeNumber, which is 2, so the 7 expected for @NODENR@ shows that the
    // macro takes the node from the caller's record.
    doorUser.userNode = 7;
    doorUser.baudRate = 14400;
    // Conferences count from 1: number 2 selects the second record of CONFER.CFG, which is
    // table[1] in the lookup test.
    doorUser.conference = 2;

    hostConfig = HostConfig{};
    hostConfig.bbsName = "NIGHT OWL";
    hostConfig.sysopName = "SYSOP SAM";
    hostConfig.bbsLocation = "NOWHERE";
    // The computer type indexes this table directly, so computerType 2 yields AMIGA.
    hostConfig.computerTypeNames[2] = "AMIGA";
    conferenceRecord = ConferenceRecord{};

    int64_t us = 0;
    // A one-digit hour, minute and second show the padding: the time is expected as 9:05:07, with
    // no zero before the hour.
    pc::MakeLocalUs(1997, 12, 21, 9, 5, 7, us);
    static_cast<pc::ManualClock&>(machine_.Time()).Set(us);
  }
  // The body runs before dir_ is destroyed, so the handles are reset while the temporary directory
  // object still exists.
  ~Macros() override {
    dos::ResetHandles();
    doorUser = DoorUser{};
    hostConfig = HostConfig{};
  }

  // Stores a record as its raw bytes in memory, so the tests depend on the structs having the same
  // layout as the files.
  void Write(const std::string& name, const void* data, size_t size) {
    dir_.Write(name, std::string_view(static_cast<const char*>(data), size));
  }

  dos::testing::TempDir dir_{"macros_test"};
};

TEST_F(Macros, Table) {
  struct Case {
    const char* text;
    const char* expanded;
  };
  // Keywords match in either case, as @username@ and @SysOp@ show. MOREON and MOREOFF leave no
  // text behind, and BAUD gives "Local" because GoRemote has not been called.
  const Case cases[] = {
      {"Hi @username@!", "Hi JOE!"},
      {"@USERNAME@@LOCATION@", "JOESPRINGFIELD"},
      {"@SysOp@ of @BOARDNAME@", "SYSOP SAM of NIGHT OWL"},
      {"@BBSLOCATION@ rules", "NOWHERE rules"},
      {"@TOPUPCPS@ cps", "1600 cps"},
      {"@KITVERSION@", "2.67"},
      {"@SECLEVELS@ @PHONENR@ @LASTTIME@ @LASTDATE@ @LASTCONF@", "110 555-1234 09:15 12-20-97 4"},
      {"@MPOSTED@ @MRECIVED@ @UPS@ @DOWNS@ @RATIO@ @RATIOTYPE@", "12 34 5 6 10 files only"},
      {"@COMPUTERTYPE@ @TIMEDAY@ @TOPDOWNCPS@ @DOWNBDAY@", "AMIGA 60 1700 500000"},
      {"@UPK@ @DOWNK@ @CALLS@ @TIMELEFT@ @NODENR@", "2500000 -1 77 -3 7"},
      {"@DATE@ @TIME@", "Sun 1997-12-21 9:05:07"},
      {"@BAUD@", "Local"},
      {"@MOREON@Text", "Text"},
      {"@MOREOFF@Text", "Text"},
      {"@CLREOL@A@CLREOL@", "\x1B[0KA@CLREOL@"},
      // The first "@" that starts no macro ends the expansion.
      {"mail: joe@home @USERNAME@", "mail: joe@home @USERNAME@"},
      {"@X1F@USERNAME@", "@X1F@USERNAME@"},
      {"@USERNAME@ 50% off @", "JOE 50% off @"},
      {"@USERNAME", "@USERNAME"},
      {"no macro at all", "no macro at all"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Expand(c.text), c.expanded);
  }
}

TEST_F(Macros, ValuesThatDependOnTheRecord) {
  struct Case {
    uint16_t ratioType;
    const char* text;
  };
  // Types 0, 2 and 3 have names of their own, as type 1 has in the table test; 7 has none and
  // comes out as the number itself.
  for (const Case& c :
       {Case{0, "files+bytes"}, Case{2, "bytes only"}, Case{3, "disabled"}, Case{7, "7"}}) {
    doorUser.ratioType = c.ratioType;
    EXPECT_EQ(Expand("@RATIOTYPE@"), c.text);
  }
  doorUser.computerType = 34;
  hostConfig.computerTypeNames[34] = "LAST";
  EXPECT_EQ(Expand("[@COMPUTERTYPE@]"), "[LAST]");
  doorUser.computerType = 35;  // beyond the table the host configuration holds
  EXPECT_EQ(Expand("[@COMPUTERTYPE@]"), "[]");

  // With a remote caller the macro gives the baud rate of the record instead of "Local".
  GoRemote();
  EXPECT_EQ(Expand("@BAUD@ bps"), "14400 bps");
}

// A value is never searched again, but the macros after it still are.
TEST_F(Macros, ValuesAreNotExpandedAgain) {
  // The value looks like its own macro: if values were searched again, this one would expand to
  // itself without end.
  doorUser.userName = "@USERNAME@";
  EXPECT_EQ(Expand("@USERNAME@ from @LOCATION@"), "@USERNAME@ from SPRINGFIELD");
  // An "@" that arrives inside a value does not end the expansion, as an unknown one in the text
  // would; the second macro is still replaced.
  doorUser.userName = "a@b";
  EXPECT_EQ(Expand("@USERNAME@@USERNAME@"), "a@ba@b");
}

TEST_F(Macros, TheTextIsCutAt255) {
  hostConfig.bbsLocation = std::string(200, 'L');
  const std::string text = std::string(100, '.') + "@BBSLOCATION@ and @USERNAME@";
  // 100 dots and 200 letters make 300 characters; the cut at 255 leaves 155 letters and drops
  // everything after them.
  EXPECT_EQ(Expand(text), std::string(100, '.') + std::string(155, 'L'));
  // The text is 253 characters long before expansion and 246 after it, so a macro close to the
  // limit is replaced without any cut.
  EXPECT_EQ(Expand(std::string(243, '.') + "@USERNAME@"), std::string(243, '.') + "JOE");
}

// CLS clears both screens while the text is expanded, before any of it is printed.
TEST_F(Macros, ClsClearsTheScreensAtOnce) {
  GoRemote();
  DoorPrint("old line");
  ASSERT_EQ(ScreenRow(1), "old line");
  EXPECT_EQ(Expand("Top@CLS@Line"), "TopLine");
  EXPECT_EQ(ScreenRow(1), "");
  EXPECT_EQ(Sent(), "old line\x1B[2J\x1B[H");
}

TEST_F(Macros, ConferenceNameIsLookedUpEachTime) {
  ConferenceRecord table[2]{};
  table[0].name = "MAIN";
  table[1].name = "FILES";
  table[1].directory = "D:\\FILES\\";
  table[1].hasMessageBase = 1;
  Write("CONFER.CFG", table, sizeof table);
  // The lookup has a side effect: it also sets the message base directory, here the record's
  // directory followed by MSGBASE\.
  EXPECT_EQ(Expand("In @CONFNAME@."), "In FILES.");
  EXPECT_EQ(doorState.msgBaseDir.str(), "D:\\FILES\\MSGBASE\\");

  // The conference number stays the same and only the file changes, so a name kept from the first
  // lookup would fail here.
  table[1].name = "RENAMED";
  Write("CONFER.CFG", table, sizeof table);
  EXPECT_EQ(Expand("@CONFNAME@"), "RENAMED");

  doorUser.conference = 201;  // no lookup: the last record read stays
  EXPECT_EQ(Expand("@CONFNAME@"), "RENAMED");
  // Emptying the global record empties the macro, which shows that the name is taken from
  // conferenceRecord when no lookup is made.
  conferenceRecord = ConferenceRecord{};
  EXPECT_EQ(Expand("[@CONFNAME@]"), "[]");
}

TEST_F(Macros, CallCountersComeFromBbsDat) {
  EXPECT_EQ(Expand("[@TOTALSCALLS@/@TODAYCALLS@]"), "[/]");  // no BBS.DAT
  BbsDatRecord record{};
  record.totalCalls = 123456;
  record.todayCalls = 42;
  Write("BBS.DAT", &record, sizeof record);
  EXPECT_EQ(Expand("@TOTALSCALLS@/@TODAYCALLS@"), "123456/42");
}

}  // namespace

#include "doorkit/control/drop_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "doorkit/control/time_left.h"
#include "doorkit/io/door_state.h"
#include "platform/dos/files.h"
#include "platform/dos/paths.h"
#include "platform/dos/test_fixture.h"
#include "platform/pc/machine.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int64_t kMinuteUs = 60'000'000;

// Every byte different from its neighbours, so a byte moved or lost shows.
Bytes Pattern(size_t size) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 31 + 7);
  return bytes;
}

void Put16(Bytes& b, size_t at, uint16_t v) {
  std::memcpy(&b[at], &v, 2);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  std::memcpy(&b[at], &v, 4);
}
void PutText(Bytes& b, size_t at, std::string_view text) {
  b[at] = uint8_t(text.size());
  std::copy(text.begin(), text.end(), b.begin() + std::ptrdiff_t(at) + 1);
}

// Equal bytes; on a difference, says where the first one is instead of dumping both.
::testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected) {
  if (actual.size() != expected.size()) {
    return ::testing::AssertionFailure()
           << actual.size() << " bytes where " << expected.size() << " were expected";
  }
  for (size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] != expected[i]) {
      return ::testing::AssertionFailure() << "byte " << i << " is " << int(actual[i]) << " where "
                                           << int(expected[i]) << " was expected";
    }
  }
  return ::testing::AssertionSuccess();
}

// A caller record with a known value in every field the tests look at; the rest is pattern.
Bytes UserFixture() {
  Bytes b = Pattern(kDoorUserSize);
  PutText(b, 0, "JOE CALLER");
  PutText(b, 31, "SPRINGFIELD");
  PutText(b, 121, "01-02-70");
  Put16(b, 1143, 110);      // securityLevel
  Put32(b, 1173, 2500000);  // uploadTotal
  b[1184] = 0;              // killUser
  b[1193] = 0;              // vipUser
  b[1306] = 2;              // comPort
  Put32(b, 1307, 14400);    // baudRate
  b[1315] = 3;              // conference
  Put16(b, 1317, 45);       // minutesLeft
  b[1319] = 1;              // userAnsi
  b[1383] = 0;              // userLocal
  b[1384] = 3;              // portType
  return b;
}

Bytes ConfigFixture() {
  Bytes b = Pattern(kHostConfigSize);
  PutText(b, 501, "NIGHT OWL");
  PutText(b, 1232 + 16 * 2, "AMIGA");
  PutText(b, 1953, "\x1B[0;34m");
  b[5053] = 4;
  Put16(b, 5054, 0x3F8);
  PutText(b, 5271, "SPRINGFIELD, USA");
  return b;
}

class DropFiles : public ::testing::Test {
 protected:
  DropFiles() : machine_(MakeClock()), scope_(machine_) {
    dir_.MapAsDriveC();
    dos::ResetHandles();
    doorState = DoorState();
    doorState.hostDir = "C:\\";
    doorState.nodeNumber = 7;
    doorUser = DoorUser{};
    hostConfig = HostConfig{};
    conferenceRecord = ConferenceRecord{};
    timeLimit = 0;
    startHour = startMinute = 0;
  }
  ~DropFiles() override {
    dos::ResetHandles();
    hostFileOpen = dos::Open;
    doorState = DoorState();
  }

  static std::unique_ptr<pc::Clock> MakeClock() {
    int64_t us = 0;
    pc::MakeLocalUs(1997, 12, 21, 23, 50, 30, us);
    return std::make_unique<pc::ManualClock>(us);
  }
  pc::ManualClock& Clock() { return static_cast<pc::ManualClock&>(machine_.Time()); }

  std::string HostPath(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const Bytes& bytes) {
    dir_.Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  Bytes Read(const std::string& name) const {
    const std::string bytes = dir_.Read(name);
    return Bytes(bytes.begin(), bytes.end());
  }

  pc::Machine machine_;
  pc::MachineScope scope_;
  dos::testing::TempDir dir_{"drop_files_test"};
};

TEST_F(DropFiles, ReadsTheNodesFilesAndTakesTheCallersSettings) {
  Write("PCEDOOR.DA7", UserFixture());
  Write("EXPRESS.CF7", ConfigFixture());
  Write("PCEDOOR.DA0", Bytes(kDoorUserSize, 0));  // another node's file is not read
  ReadUserFile();
  ReadHostConfig();

  ASSERT_TRUE(doorState.userFileLoaded);
  ASSERT_TRUE(doorState.hostConfigLoaded);
  EXPECT_EQ(doorUser.userName.str(), "JOE CALLER");
  EXPECT_EQ(doorUser.userLocation.str(), "SPRINGFIELD");
  EXPECT_EQ(doorUser.birthDate.str(), "01-02-70");
  EXPECT_EQ(+doorUser.securityLevel, 110);
  EXPECT_EQ(+doorUser.uploadTotal, 2500000);
  EXPECT_EQ(+doorUser.comPort, 2);
  EXPECT_EQ(+doorUser.baudRate, 14400);
  EXPECT_EQ(+doorUser.conference, 3);
  EXPECT_EQ(+doorUser.portType, 3);
  EXPECT_EQ(hostConfig.bbsName.str(), "NIGHT OWL");
  EXPECT_EQ(hostConfig.computerTypeNames[2].str(), "AMIGA");
  EXPECT_EQ(hostConfig.hostColours[3].str(), "\x1B[0;34m");
  EXPECT_EQ(+hostConfig.portIrq, 4);
  EXPECT_EQ(+hostConfig.portBase, 0x3F8);
  EXPECT_EQ(hostConfig.bbsLocation.str(), "SPRINGFIELD, USA");

  EXPECT_TRUE(doorState.ansi);
  EXPECT_FALSE(doorState.localMode);
  EXPECT_TRUE(doorState.timeCheck);
  EXPECT_EQ(timeLimit, 45);
  EXPECT_EQ(startHour, 23);
  EXPECT_EQ(startMinute, 50);
}

// Every byte but the fields the kit changes goes back as it came: the sysop's changes and the
// minutes left (the limit plus the 10 minutes the sysop gave, less the 15 used, across
// midnight); the host configuration byte for byte.
TEST_F(DropFiles, WriteBackChangesOnlyWhatTheKitChanged) {
  const Bytes user = UserFixture(), config = ConfigFixture();
  Write("PCEDOOR.DA7", user);
  Write("EXPRESS.CF7", config);
  ReadUserFile();
  ReadHostConfig();

  doorUser.securityLevel = 20;
  doorUser.killUser = 1;
  doorUser.vipUser = 1;
  timeLimit = int16_t(timeLimit + 10);
  Clock().Advance(15 * kMinuteUs);  // 00:05:30
  WriteBackDropFiles();

  Bytes expected = user;
  Put16(expected, 1143, 20);
  expected[1184] = 1;
  expected[1193] = 1;
  Put16(expected, 1317, 45 + 10 - 15);
  EXPECT_TRUE(SameBytes(Read("PCEDOOR.DA7"), expected));
  EXPECT_TRUE(SameBytes(Read("EXPRESS.CF7"), config));
}

TEST_F(DropFiles, WithoutTimeCheckMinutesLeftGoesBackUnchanged) {
  const Bytes user = UserFixture();
  Write("PCEDOOR.DA7", user);
  ReadUserFile();
  doorState.timeCheck = false;
  Clock().Advance(30 * kMinuteUs);
  WriteBackDropFiles();
  EXPECT_TRUE(SameBytes(Read("PCEDOOR.DA7"), user));
}

// A file not read at start is never written, even when it appears by the end.
TEST_F(DropFiles, AFileNotReadIsNeverWritten) {
  Write("EXPRESS.CF7", ConfigFixture());
  ReadUserFile();
  ReadHostConfig();
  EXPECT_FALSE(doorState.userFileLoaded);
  EXPECT_TRUE(doorState.localMode);
  EXPECT_EQ(timeLimit, 0);
  EXPECT_EQ(startHour, 0);

  Write("PCEDOOR.DA7", UserFixture());
  WriteBackDropFiles();
  EXPECT_TRUE(SameBytes(Read("PCEDOOR.DA7"), UserFixture()));
}

// A short file is not taken (nothing of it is kept) and not touched; a longer one gives its
// first record, and the write-back leaves what follows alone.
TEST_F(DropFiles, ShortAndLongFiles) {
  const Bytes user = UserFixture();
  const Bytes shortUser(user.begin(), user.begin() + 1000);
  Write("PCEDOOR.DA7", shortUser);
  ReadUserFile();
  EXPECT_FALSE(doorState.userFileLoaded);
  EXPECT_TRUE(doorUser.userName.empty());
  EXPECT_EQ(+doorUser.securityLevel, 0);
  WriteBackDropFiles();
  EXPECT_TRUE(SameBytes(Read("PCEDOOR.DA7"), shortUser));

  Bytes longConfig = ConfigFixture();
  const Bytes tail = Pattern(500);
  longConfig.insert(longConfig.end(), tail.begin(), tail.end());
  Write("EXPRESS.CF7", longConfig);
  ReadHostConfig();
  ASSERT_TRUE(doorState.hostConfigLoaded);
  EXPECT_EQ(hostConfig.bbsName.str(), "NIGHT OWL");
  hostConfig.portIrq = 9;  // the kit never does; shows what is written where
  WriteBackDropFiles();
  Bytes expected = longConfig;
  expected[5053] = 9;
  EXPECT_TRUE(SameBytes(Read("EXPRESS.CF7"), expected));
}

// Length bytes that claim more than the slot are cut to the slot on every access and go back
// to the file as they were.
TEST_F(DropFiles, StringsClaimingMoreThanTheirSlot) {
  Bytes user = UserFixture();
  user[0] = 255;     // userName: room for 30
  user[1205] = 200;  // userComment: room for 45
  Write("PCEDOOR.DA7", user);
  ReadUserFile();
  ASSERT_TRUE(doorState.userFileLoaded);
  EXPECT_EQ(doorUser.userName.size(), 30u);
  EXPECT_EQ(doorUser.userName.view(), std::string_view(reinterpret_cast<char*>(&user[1]), 30));
  EXPECT_EQ(doorUser.userComment.size(), 45u);
  WriteBackDropFiles();
  Put16(user, 1317, 45);  // no time used
  EXPECT_TRUE(SameBytes(Read("PCEDOOR.DA7"), user));
}

// Another node holding the file: the open is retried at once, 21 attempts in all, and the
// last one decides.
TEST_F(DropFiles, OpensAreRetriedWhileAnotherNodeHoldsTheFile) {
  Write("PCEDOOR.DA7", UserFixture());
  static dos::Handle holder;
  static int attempts, releaseAfter;
  ASSERT_EQ(dos::Open("C:\\PCEDOOR.DA7", dos::kAccessReadWrite | dos::kDenyAll, holder), 0);
  hostFileOpen = [](std::string_view name, uint8_t mode, dos::Handle& handle) {
    if (++attempts == releaseAfter) dos::Close(holder);
    return dos::Open(name, mode, handle);
  };

  attempts = 0;
  releaseAfter = 0;  // held throughout
  ReadUserFile();
  EXPECT_EQ(attempts, kHostFileAttempts);
  EXPECT_FALSE(doorState.userFileLoaded);

  attempts = 0;
  releaseAfter = kHostFileAttempts;  // let go just before the last attempt
  ReadUserFile();
  EXPECT_EQ(attempts, kHostFileAttempts);
  EXPECT_TRUE(doorState.userFileLoaded);
  EXPECT_EQ(dos::FileMode, dos::kAccessReadWrite | dos::kDenyWrite);

  // At the end the record is written with everybody shut out; while it is held, the file
  // keeps its old content and the minutes are still counted.
  ASSERT_EQ(dos::Open("C:\\PCEDOOR.DA7", dos::kAccessRead | dos::kDenyNone, holder), 0);
  attempts = 0;
  releaseAfter = 0;
  doorUser.securityLevel = 1;
  Clock().Advance(5 * kMinuteUs);
  WriteBackDropFiles();
  EXPECT_EQ(attempts, kHostFileAttempts);
  EXPECT_EQ(dos::FileMode, dos::kAccessReadWrite | dos::kDenyAll);
  EXPECT_EQ(+doorUser.minutesLeft, 40);
  EXPECT_TRUE(SameBytes(Read("PCEDOOR.DA7"), UserFixture()));
  dos::Close(holder);
}

// A read-only file refuses the write-back open; a full disk cuts the write short. Either way
// the file keeps its old content and its old length.
TEST_F(DropFiles, WriteBackFailuresKeepTheOldContent) {
  Write("PCEDOOR.DA7", UserFixture());
  Write("EXPRESS.CF7", ConfigFixture());
  ReadUserFile();
  ReadHostConfig();
  ASSERT_TRUE(doorState.userFileLoaded && doorState.hostConfigLoaded);
  doorUser.securityLevel = 1;
  hostConfig.portIrq = 9;

  // The host shortened EXPRESS.CF7 meanwhile, so the write-back must grow it on a disk
  // with room for only 1000 more bytes (a file size limit stands in for the full disk).
  const Bytes config = ConfigFixture();
  const Bytes shortened(config.begin(), config.begin() + 3000);
  Write("EXPRESS.CF7", shortened);
  chmod(HostPath("PCEDOOR.DA7").c_str(), 0444);
  {
    dos::testing::FileSizeLimit disk(4000);
    WriteBackDropFiles();
  }

  EXPECT_TRUE(SameBytes(Read("PCEDOOR.DA7"), UserFixture()));
  EXPECT_TRUE(SameBytes(Read("EXPRESS.CF7"), shortened));
}

// A door killed in the middle of the write-back (a file size limit whose signal is not
// ignored kills it inside the write) leaves each file wholly old or wholly new: at 1000 bytes
// it dies on the caller's record, at 5000 on the host configuration after the record is
// through.
TEST_F(DropFiles, ADeathInTheMiddleOfTheWriteBackTearsNoRecord) {
  const Bytes user = UserFixture(), config = ConfigFixture();
  struct Case {
    rlim_t limit;
    bool userNew;
  };
  for (const Case& c : {Case{1000, false}, Case{5000, true}}) {
    SCOPED_TRACE(c.limit);
    Write("PCEDOOR.DA7", user);
    Write("EXPRESS.CF7", config);
    ReadUserFile();
    ReadHostConfig();
    ASSERT_TRUE(doorState.userFileLoaded && doorState.hostConfigLoaded);
    doorUser.userName = "JANE";  // the kit never changes these two; a change at each end
    doorUser.securityLevel = 1;  // of a record shows which part reached the file
    hostConfig.bbsName = "DAY OWL";
    hostConfig.portIrq = 9;

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(SIGXFSZ, SIG_DFL);
      const rlimit limit{c.limit, c.limit};
      setrlimit(RLIMIT_FSIZE, &limit);
      WriteBackDropFiles();
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;

    Bytes newUser = user;
    PutText(newUser, 0, "JANE");
    Put16(newUser, 1143, 1);
    EXPECT_TRUE(SameBytes(Read("PCEDOOR.DA7"), c.userNew ? newUser : user));
    EXPECT_TRUE(SameBytes(Read("EXPRESS.CF7"), config));
  }
}

TEST_F(DropFiles, LookupConference) {
  Bytes table;
  auto addConference = [&](std::string_view name, std::string_view dir, bool messages) {
    Bytes record = Pattern(kConferenceRecordSize);
    PutText(record, 0, name);
    PutText(record, 17, dir);
    record[691] = messages ? 0x5A : 0;  // any value but 0 is true
    table.insert(table.end(), record.begin(), record.end());
  };
  addConference("MAIN", "D:\\CONF\\", true);
  addConference("FILES", "D:\\FILES\\", false);
  addConference("EMPTY", "", true);
  Write("CONFER.CFG", table);

  struct Case {
    uint8_t number;
    const char* name;
    const char* msgBaseDir;
  };
  const Case cases[] = {
      {2, "FILES", "NODIR"},
      {0, "MAIN", "D:\\CONF\\MSGBASE\\"},
      {3, "EMPTY", "NODIR"},
      {1, "MAIN", "D:\\CONF\\MSGBASE\\"},
      {201, "MAIN", "D:\\CONF\\MSGBASE\\"},  // above 200: nothing changes
      {4, "MAIN", "NODIR"},                  // beyond the table: as if the file could not be read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.number));
    LookupConference(c.number);
    EXPECT_EQ(conferenceRecord.name.str(), c.name);
    EXPECT_EQ(doorState.msgBaseDir.str(), c.msgBaseDir);
  }

  fs::remove(HostPath("CONFER.CFG"));
  LookupConference(2);
  EXPECT_EQ(doorState.msgBaseDir.str(), "NODIR");
  EXPECT_EQ(conferenceRecord.name.str(), "MAIN");
}

TEST_F(DropFiles, MessageBaseDirIsCutTo79Characters) {
  Bytes record(kConferenceRecordSize, 0);
  PutText(record, 17, std::string(75, 'D') + "\\");
  record[691] = 1;
  Write("CONFER.CFG", record);
  LookupConference(1);
  EXPECT_EQ(doorState.msgBaseDir.str(), std::string(75, 'D') + "\\MSG");
}

TEST_F(DropFiles, BbsDat) {
  BbsDatRecord record{};
  EXPECT_FALSE(ReadBbsDat(record));
  Bytes bytes = Pattern(kBbsDatRecordSize * 2);
  Put32(bytes, 0, 123456);
  Put16(bytes, 17, 42);
  Write("BBS.DAT", bytes);
  ASSERT_TRUE(ReadBbsDat(record));
  EXPECT_EQ(+record.totalCalls, 123456);
  EXPECT_EQ(+record.todayCalls, 42);
  Write("BBS.DAT", Bytes(100, 1));
  EXPECT_FALSE(ReadBbsDat(record));
}

}  // namespace

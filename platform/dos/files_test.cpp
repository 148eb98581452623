// Handles: reading, writing, seeking, truncating, attributes, and the errors of bad arguments.
#include "platform/dos/test_fixture.h"

namespace dos::testing {
namespace {

using FilesTest = DosTest;

TEST_F(FilesTest, BadArgumentsGetTheErrorsDosGives) {
  MakeFile("A.DAT", "abc");
  Handle h = 0;
  uint16_t done;
  uint32_t position;
  char buf[4];
  EXPECT_EQ(Close(kMaxHandles), kInvalidHandle);
  EXPECT_EQ(Close(0xFFFF), kInvalidHandle);
  EXPECT_EQ(Read(7, buf, 1, done), kInvalidHandle);
  EXPECT_EQ(Write(19, buf, 1, done), kInvalidHandle);
  EXPECT_EQ(Seek(12, 0, kSeekStart, position), kInvalidHandle);
  for (uint8_t mode : {0x03, 0x07, 0x08, 0x50, 0x70, 0xF2}) {
    EXPECT_EQ(Open("A.DAT", mode, h), kInvalidAccessCode) << int(mode);
  }
  ASSERT_EQ(Open("A.DAT", kNoInherit | kDenyNone | kAccessRead, h), kOk);
  EXPECT_EQ(Seek(h, 0, 3, position), kInvalidFunction);
  EXPECT_EQ(Write(h, "x", 1, done), kAccessDenied);  // opened for reading only
  EXPECT_EQ(Close(h), kOk);
  EXPECT_EQ(Close(h), kInvalidHandle);
  EXPECT_EQ(Open("A.DAT", kAccessWrite, h), kOk);
  EXPECT_EQ(Read(h, buf, 1, done), kAccessDenied);
  EXPECT_EQ(Close(h), kOk);
}

TEST_F(FilesTest, ReadWriteSeekAndTruncateWorkOnTheFilePointer) {
  Handle h;
  uint16_t done;
  uint32_t position;
  ASSERT_EQ(Create("DATA.BIN", 0, h), kOk);
  ASSERT_EQ(Write(h, "0123456789", 10, done), kOk);
  EXPECT_EQ(done, 10);
  ASSERT_EQ(Seek(h, -3, kSeekEnd, position), kOk);
  EXPECT_EQ(position, 7u);
  ASSERT_EQ(Seek(h, -2, kSeekCurrent, position), kOk);
  EXPECT_EQ(position, 5u);
  char buf[16] = {};
  ASSERT_EQ(Read(h, buf, 16, done), kOk);
  EXPECT_EQ(std::string(buf, done), "56789");
  ASSERT_EQ(Read(h, buf, 16, done), kOk);
  EXPECT_EQ(done, 0);  // end of file
  ASSERT_EQ(Seek(h, 4, kSeekStart, position), kOk);
  ASSERT_EQ(Truncate(h), kOk);  // a write of 0 bytes cuts the file here
  ASSERT_EQ(Seek(h, 0, kSeekEnd, position), kOk);
  EXPECT_EQ(position, 4u);
  ASSERT_EQ(Close(h), kOk);
  EXPECT_EQ(Content("DATA.BIN"), "0123");
  // Create empties an existing file.
  ASSERT_EQ(Create("data.bin", 0, h), kOk);
  Close(h);
  EXPECT_EQ(Content("DATA.BIN"), "");
  EXPECT_EQ(CreateNew("DATA.BIN", 0, h), kFileExists);
}

TEST_F(FilesTest, AttributesMapToWhatAHostFileHolds) {
  MakeFile("FILE.TXT", "x");
  MakeFile("DIR/INNER.TXT", "y");
  uint16_t attr;
  ASSERT_EQ(GetAttributes("FILE.TXT", attr), kOk);
  EXPECT_EQ(attr, kAttrArchive);
  ASSERT_EQ(GetAttributes("DIR", attr), kOk);
  EXPECT_EQ(attr, kAttrDirectory);
  EXPECT_EQ(GetAttributes("MISSING.TXT", attr), kFileNotFound);

  ASSERT_EQ(SetAttributes("FILE.TXT", kAttrReadOnly | kAttrArchive), kOk);
  ASSERT_EQ(GetAttributes("file.txt", attr), kOk);
  EXPECT_EQ(attr, kAttrReadOnly | kAttrArchive);
  Handle h;
  EXPECT_EQ(Open("FILE.TXT", kAccessReadWrite, h), kAccessDenied);
  EXPECT_EQ(Create("FILE.TXT", 0, h), kAccessDenied);
  EXPECT_EQ(Delete("FILE.TXT"), kAccessDenied);
  EXPECT_EQ(Content("FILE.TXT"), "x");
  ASSERT_EQ(SetAttributes("FILE.TXT", 0), kOk);
  EXPECT_EQ(Open("FILE.TXT", kAccessReadWrite, h), kOk);
  Close(h);

  EXPECT_EQ(SetAttributes("FILE.TXT", kAttrDirectory), kAccessDenied);
  EXPECT_EQ(Open("DIR", kAccessRead, h), kAccessDenied);
  ASSERT_EQ(Create("NEW.TXT", kAttrReadOnly, h), kOk);  // the new handle still writes
  uint16_t done;
  EXPECT_EQ(Write(h, "z", 1, done), kOk);
  Close(h);
  ASSERT_EQ(GetAttributes("NEW.TXT", attr), kOk);
  EXPECT_EQ(attr, kAttrReadOnly | kAttrArchive);
}

// A directory is read-only when the door may not add to it, by the permission bits of the
// class that applies to the door's process (owner, group, others): the bits alone, as for a
// file, so that the rule holds and is tested also for a door run as root, whom the host lets
// write anywhere. Directories of another owner take a root's chown; without it they are left
// out.
TEST_F(FilesTest, ADirectoryTheDoorCannotWriteIsReadOnly) {
  constexpr uid_t kNobody = 65534;
  constexpr gid_t kNoGroup = 65534;
  const bool chowns = geteuid() == 0;
  struct {
    const char* name;
    mode_t mode;
    bool another;  // owned by nobody, in our group or in nogroup
    gid_t group;
    bool readOnly;
  } cases[] = {
      {"OWN", 0700, false, 0, false},
      {"LOCKED", 0500, false, 0, true},
      {"NOSEARCH", 0600, false, 0, true},
      {"OTHERS", 0077, false, 0, true},  // the owner's bits are ours, whatever the rest say
      {"GROUP", 0070, true, getegid(), false},
      {"WORLD", 0707, true, kNoGroup, false},
      {"NOTWORLD", 0770, true, kNoGroup, true},
  };
  for (const auto& c : cases) {
    if (c.another && !chowns) continue;
    const std::string dir = Host(c.name);
    std::filesystem::create_directory(dir);
    if (c.another) {
      ASSERT_EQ(chown(dir.c_str(), kNobody, c.group), 0) << c.name;
    }
    chmod(dir.c_str(), c.mode);
    const uint16_t expected = kAttrDirectory | (c.readOnly ? kAttrReadOnly : 0);
    uint16_t attr = 0;
    EXPECT_EQ(GetAttributes(c.name, attr), kOk) << c.name;
    EXPECT_EQ(attr, expected) << c.name;
    SearchRec rec;
    EXPECT_EQ(FindFirst(c.name, kAttrDirectory, rec), kOk) << c.name;
    EXPECT_EQ(rec.attr, expected) << c.name;
    chmod(dir.c_str(), 0700);
  }
}

TEST_F(FilesTest, RenameAndDelete) {
  MakeFile("OLD.TXT", "o");
  MakeFile("TAKEN.TXT", "t");
  SetDrives({{'C', root_}, {'D', "/tmp"}}, root_);
  EXPECT_EQ(Rename("OLD.TXT", "TAKEN.TXT"), kAccessDenied);
  EXPECT_EQ(Rename("OLD.TXT", "D:\\OLD.TXT"), kNotSameDevice);
  ASSERT_EQ(Rename("old.txt", "New.Txt"), kOk);
  EXPECT_EQ(Content("New.Txt"), "o");
  ASSERT_EQ(Delete("NEW.TXT"), kOk);
  EXPECT_FALSE(HostExists("New.Txt"));
  EXPECT_EQ(Delete("NEW.TXT"), kFileNotFound);
}

// ReplaceContent, for a file reached by its only name, through a symbolic link, and one with a
// second name (written in place, so both names keep sharing it): the new content with the old
// tail or alone, the permissions and owner kept, the handle going on with the file and its sharing
// mode still shutting others out, nothing left beside it; on a full disk, the old content.
TEST_F(FilesTest, ReplaceContentPutsTheNewContentInPlaceInOneStep) {
  for (const char* how : {"only name", "symbolic link", "second name"}) {
    SCOPED_TRACE(how);
    std::filesystem::remove_all(root_);
    std::filesystem::create_directory(root_);
    MakeFile("REAL.DAT", "old content");
    chmod(Host("REAL.DAT").c_str(), 02640);
    // Another owner only where this program may give files away (it runs as root).
    const bool otherOwner = geteuid() == 0 && chown(Host("REAL.DAT").c_str(), 1234, 1235) == 0;
    const std::string name = how == std::string("only name") ? "REAL.DAT" : "NAME.DAT";
    if (how == std::string("symbolic link")) symlink("REAL.DAT", Host(name).c_str());
    if (how == std::string("second name")) link(Host("REAL.DAT").c_str(), Host(name).c_str());

    Handle h, other;
    uint16_t done;
    ASSERT_EQ(Open(name, kAccessReadWrite | kDenyAll, h), kOk);
    ASSERT_EQ(ReplaceContent(h, "NEW", 3, true, done), kOk);
    EXPECT_EQ(done, 3);
    EXPECT_EQ(Content("REAL.DAT"), "NEW content");
    EXPECT_EQ(Open(name, kAccessRead | kDenyNone, other), kSharingViolation);
    char buf[16];
    ASSERT_EQ(Read(h, buf, sizeof buf, done), kOk);
    EXPECT_EQ(std::string(buf, done), " content");  // the pointer after the bytes put in place
    {
      FileSizeLimit disk(5);
      ASSERT_EQ(ReplaceContent(h, "full disk", 9, false, done), kOk);
      EXPECT_EQ(done, 0);
    }
    EXPECT_EQ(Content("REAL.DAT"), "NEW content");
    ASSERT_EQ(ReplaceContent(h, "short", 5, false, done), kOk);
    EXPECT_EQ(done, 5);
    ASSERT_EQ(Close(h), kOk);
    ASSERT_EQ(Open(name, kAccessRead | kDenyNone, other), kOk);
    Close(other);

    EXPECT_EQ(Content(name), "short");
    EXPECT_EQ(Content("REAL.DAT"), "short");
    struct stat st;
    ASSERT_EQ(stat(Host("REAL.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 02640u);
    if (otherOwner) {
      EXPECT_TRUE(st.st_uid == 1234 && st.st_gid == 1235);
    }
    ASSERT_EQ(lstat(Host(name).c_str(), &st), 0);
    EXPECT_EQ(S_ISLNK(st.st_mode), how == std::string("symbolic link"));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(root_)) ++entries;
    EXPECT_EQ(entries, name == "REAL.DAT" ? 1u : 2u);
  }
}

TEST_F(FilesTest, TheHandleTableHoldsTwentyEntries) {
  MakeFile("A.DAT");
  std::vector<Handle> open;
  Handle h;
  while (Open("A.DAT", kDenyNone | kAccessRead, h) == kOk) open.push_back(h);
  EXPECT_EQ(LastError(), kTooManyOpenFiles);
  EXPECT_EQ(open.size(), size_t(kMaxHandles - 5));  // 0-4 are the standard handles
  EXPECT_EQ(open.front(), 5);
  Close(open[3]);
  ASSERT_EQ(Open("A.DAT", kDenyNone | kAccessRead, h), kOk);
  EXPECT_EQ(h, open[3]);  // the lowest free entry
}

}  // namespace
}  // namespace dos::testing

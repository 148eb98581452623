// --setup against a small example: what a new door directory gets, and a door directory a
// sysop already has left exactly as it was.
#include "tools/delkor-launch/setup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
  }
  return names;
}

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/setup_test.XXXXXX";
    root_ = mkdtemp(pattern);
    example_ = root_ / "example";
    fs::create_directories(example_ / "SUBDIR");
    for (const char* name : {"MORVANE.CFG", "DEMO.ANS", "PCEDOOR.DA0", "EXPRESS.CF0"}) {
      std::ofstream(example_ / name) << name << " of the example\r\n";
    }
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  fs::path example_;
};

TEST_F(SetupTest, ADoorDirectoryGetsTheExampleTheSettingsAndItsDirectories) {
  const fs::path dir = root_ / "srv" / "morvane";
  std::string made, error;
  ASSERT_TRUE(SetUpDoorDirectory(dir, example_, "/usr/bin/morvane", made, error)) << error;
  EXPECT_EQ(Entries(dir), (std::set<std::string>{"DEMO.ANS", "MORVANE.CFG", "delkor-launch.conf",
                                                 "nodes/", "reports/"}));
  EXPECT_EQ(Contents(dir / "DEMO.ANS"), "DEMO.ANS of the example\r\n");
  const std::string settings = Contents(dir / "delkor-launch.conf");
  EXPECT_NE(settings.find("\ndoor = /usr/bin/morvane\narchive = reports/applications.txt\n"),
            std::string::npos)
      << settings;
  EXPECT_NE(made.find(dir.string()), std::string::npos) << made;
}

TEST_F(SetupTest, ADoorDirectoryWithItsOwnFilesIsLeftAsItWas) {
  for (const char* name : {"morvane.cfg", "Delkor-Launch.Conf", "DEMO.ANS"}) {
    const fs::path dir = root_ / name;
    fs::create_directories(dir);
    std::ofstream(dir / name) << "the sysop's own";
    std::string made, error;
    EXPECT_FALSE(SetUpDoorDirectory(dir, example_, "/usr/bin/morvane", made, error)) << name;
    EXPECT_EQ(error, dir.string() + " holds " + name +
                         " already: --setup makes a new door directory and never changes one");
    EXPECT_EQ(Entries(dir), std::set<std::string>{name});
    EXPECT_EQ(Contents(dir / name), "the sysop's own");
  }
}

}  // namespace

#include "doorkit/shell/swap_space.h"

#include "doorkit/shell/shell_test_rig.h"

namespace {

using shell::testing::ShellTest;

TEST_F(ShellTest, Dos2SwapNamesCountUpFromTheLastCharacter) {
  MakeFile("SWAP/DELKOR.SWP");
  EXPECT_EQ(Dos2SwapName("C:\\SWAP\\").str(), "C:\\SWAP\\DELKOR.SWQ");
  for (const char* taken :
       {"DELKOR.SWQ", "DELKOR.SWR", "DELKOR.SWS", "DELKOR.SWT", "DELKOR.SWU", "DELKOR.SWV",
        "DELKOR.SWW", "DELKOR.SWX", "DELKOR.SWY", "DELKOR.SWZ", "DELKOR.SXZ", "DELKOR.SYZ"}) {
    MakeFile(std::string("SWAP/") + taken);
  }
  // Past "Z" the position moves left and never back.
  EXPECT_EQ(Dos2SwapName("C:\\SWAP\\").str(), "C:\\SWAP\\DELKOR.SZZ");
  MakeFile("SWAP/DELKOR.SZZ");
  EXPECT_EQ(Dos2SwapName("C:\\SWAP\\").str(), "C:\\SWAP\\DELKOR.TZZ");
}

TEST_F(ShellTest, SwapDirectoryIsTheFirstUsableOfTmpTempAndTheCurrentDirectory) {
  MakeFile("WORK/X");
  MakeFile("TEMP/X");
  MakeFile("AFILE");
  MakeFile("LOCKED/X");
  chmod(Host("LOCKED").c_str(), 0500);
  dos::ChangeDir("C:\\WORK");
  struct {
    std::vector<std::string> env;
    const char* directory;
  } cases[] = {
      {{"TMP=C:\\TEMP", "TEMP=C:\\WORK"}, "C:\\TEMP\\"},
      {{"TMP=c:\\nope", "TEMP=\\temp"}, "C:\\TEMP\\"},
      {{"TMP=C:\\AFILE"}, "C:\\WORK\\"},  // a file is no directory
      {{"TMP=C:\\LOCKED"}, "C:\\WORK\\"},  // nor is a directory the door cannot write
      {{"TMP=Q:\\"}, "C:\\WORK\\"},
      {{}, "C:\\WORK\\"},
  };
  for (const auto& c : cases) {
    SetEnvironment(c.env);
    PString<81> directory;
    EXPECT_TRUE(ChooseSwapDirectory(directory));
    EXPECT_EQ(directory.str(), c.directory) << (c.env.empty() ? "" : c.env[0]);
  }
}

}  // namespace

#include "doorkit/shell/run_program.h"

#include <cstring>
#include <filesystem>

#include "doorkit/shell/door_shell.h"
#include "doorkit/shell/dos_memory.h"
#include "doorkit/shell/shell_test_rig.h"
#include "platform/dos/loader.h"
#include "platform/dos/psp.h"
#include "platform/xmem/xmem.h"

namespace {

using shell::testing::ShellTest;

std::string ChildProgram() {
  const char* bin = std::getenv("DELKOR_TEST_BIN");
  return std::string(bin ? bin : "bin") + "/dos_child";
}

// What the door's memory holds: every block it owns, control paragraph included.
std::string DoorMemory() {
  uint16_t psp = dos::CurrentPsp();
  std::string bytes;
  for (uint16_t mcb = FirstMcb(psp - 1);; mcb = NextMcb(mcb)) {
    if (McbOwner(mcb) == psp) {
      std::string block((McbSize(mcb) + 1u) * 16, '\0');
      CopyLinear(pc::Linear(mcb, 0), block.data(), uint32_t(block.size()));
      bytes += block;
    }
    if (McbType(mcb) != kMcbMiddle) break;
  }
  return bytes;
}

std::string swapSeen;       // the swap file as the child's watcher found it
std::string swapDirectory;  // host directory of the swap file

void CopySwapFile() {
  for (const auto& entry : std::filesystem::directory_iterator(swapDirectory)) {
    std::ifstream in(entry.path(), std::ios::binary);
    swapSeen.assign(std::istreambuf_iterator<char>(in), {});
  }
}

class RunProgramTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    pc::SetIntVec(0x21, dos::Int21);
    std::filesystem::create_directories(dir_ / "SWAP");
    std::filesystem::copy_file(ChildProgram(), dir_ / "CHILD.EXE");
    swapDirectory = Host("SWAP");
    swapSeen.clear();
    SetEnvironment({"TMP=C:\\SWAP", "KEPT=yes"});
    dos::CurrentPsp();  // the door's memory laid out
    ShellStartUp();
  }
  void TearDown() override {
    dos::SetChildWatcher(nullptr);
    ShellTest::TearDown();
  }
};

TEST_F(RunProgramTest, SwapsTheDoorToAFileAndBringsItBackByteForByte) {
  uint16_t psp = dos::CurrentPsp();
  uint16_t mainSize = McbSize(psp - 1);
  std::string before = DoorMemory();
  std::string mainData((mainSize - 88u) * 16, '\0');
  CopyLinear(pc::Linear(psp, 0x580), mainData.data(), uint32_t(mainData.size()));
  uint16_t envMcb = uint16_t(pc::Peek16(psp, 0x2C) - 1);
  dos::SetChildWatcher(CopySwapFile);
  DoorSetEnv("PROMPT=swapped");
  uint16_t result =
      RunProgram("C:\\CHILD.EXE", "env PROMPT exit 3 >OUT.TXT", kSwapToFile, 0xFFFF, true);
  EXPECT_EQ(result, 0x0003);
  EXPECT_EQ(Content("OUT.TXT"), "swapped\n");
  EXPECT_EQ(DoorMemory(), before);
  // The image: the main block above the resident area, then the door's environment block
  // (and the child's) with its descriptor in front, its control paragraph first.
  ASSERT_GT(swapSeen.size(), mainData.size() + 32);
  EXPECT_EQ(swapSeen.substr(0, mainData.size()), mainData);
  BlockDescriptor first;
  std::memcpy(&first, swapSeen.data() + mainData.size(), sizeof first);
  EXPECT_EQ(first.mcb, envMcb);
  EXPECT_EQ(first.dataOffset, 0);
  EXPECT_EQ(first.paragraphs, first.size + 1);
  EXPECT_EQ(first.following, 1);  // the child's environment block follows
  EXPECT_EQ(swapSeen[mainData.size() + 16], 'M');
  EXPECT_TRUE(std::filesystem::is_empty(swapDirectory));  // the swap file is deleted
}

TEST_F(RunProgramTest, PlainModeSwapsNothing) {
  dos::SetChildWatcher(CopySwapFile);
  EXPECT_EQ(RunProgram("C:\\CHILD.EXE", "exit 7", kSwapToFile, 0, true), 0x0007);
  EXPECT_EQ(swapSeen, "");
}

TEST_F(RunProgramTest, NoSwapSpaceChangesNothing) {
  SetEnvironment({"TMP=Q:\\"});
  ShellStartUp();
  std::string before = DoorMemory();
  EXPECT_EQ(RunProgram("C:\\CHILD.EXE", "exit 1", kSwapToEms | kSwapToXms, 0xFFFF, true),
            kNoSwapSpace);
  EXPECT_EQ(DoorMemory(), before);
}

TEST_F(RunProgramTest, SwapsToExpandedAndExtendedMemory) {
  xmem::InstallEms(1024);
  xmem::InstallXms(1024);
  std::string before = DoorMemory();
  for (uint16_t method : {kSwapToEms, kSwapToXms}) {
    EXPECT_EQ(RunProgram("C:\\CHILD.EXE", "exit 5", method, 0xFFFF, true), 0x0005) << method;
    EXPECT_EQ(DoorMemory(), before) << method;
  }
}

}  // namespace

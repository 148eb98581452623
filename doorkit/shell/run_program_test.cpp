#include "doorkit/shell/run_program.h"

#include <cstring>
#include <filesystem>

#include "doorkit/shell/door_shell.h"
#include "doorkit/shell/dos_memory.h"
#include "doorkit/shell/resident_code.h"
#include "doorkit/shell/shell_test_rig.h"
#include "doorkit/shell/stub_code.h"
#include "platform/dos/loader.h"
#include "platform/dos/psp.h"
#include "platform/xmem/xmem.h"

namespace {

using shell::testing::ShellTest;

std::string ChildProgram() {
  const char* bin = std::getenv("DELKOR_TEST_BIN");
  return std::string(bin ? bin : "bin") + "/dos_child";
}

// What the door's memory holds: every block it owns, control paragraph included, but for the
// save area, which keeps what the resident area held during the last call.
std::string DoorMemory() {
  uint16_t psp = dos::CurrentPsp();
  std::string bytes;
  for (uint16_t mcb = FirstMcb(psp - 1);; mcb = NextMcb(mcb)) {
    if (McbOwner(mcb) == psp) {
      std::string block((McbSize(mcb) + 1u) * 16, '\0');
      CopyLinear(pc::Linear(mcb, 0), block.data(), uint32_t(block.size()));
      if (mcb == psp - 1)
        block.replace((SaveAreaSegment() - mcb) * 16u, kSaveLength, kSaveLength, '\0');
      bytes += block;
    }
    if (McbType(mcb) != kMcbMiddle) break;
  }
  return bytes;
}

// The door's handle table.
std::string HandleTable() {
  std::string table(20, '\0');
  CopyFromMemory(table.data(), dos::CurrentPsp(), 0x18, 20);
  return table;
}

uint16_t doorPsp;           // the door's PSP, for watchers that run as the child
std::string swapSeen;       // the swap file as the child's watcher found it
std::string swapDirectory;  // host directory of the swap file

void CopySwapFile() {
  for (const auto& entry : std::filesystem::directory_iterator(swapDirectory)) {
    std::ifstream in(entry.path(), std::ios::binary);
    swapSeen.assign(std::istreambuf_iterator<char>(in), {});
  }
}

// A child that leaves memory behind as a resident program does: its blocks become DOS's.
void KeepBlocksOfTheChild(bool psp, bool others) {
  uint16_t child = dos::CurrentPsp();
  for (uint16_t mcb = FirstMcb(child - 1);; mcb = NextMcb(mcb)) {
    bool wanted = mcb == child - 1 ? psp : others;
    if (McbOwner(mcb) == child && wanted) SetMcb(mcb, McbType(mcb), dos::kMcbDos, McbSize(mcb));
    if (McbType(mcb) != kMcbMiddle) break;
  }
}
void KeepThePspOfTheChild() {
  KeepBlocksOfTheChild(true, false);
}
void KeepTheEnvironmentOfTheChild() {
  KeepBlocksOfTheChild(false, true);
}

uint8_t doorTableSeen[20];  // the door's handle table while the child runs
void SeeDoorHandles() {
  CopyFromMemory(doorTableSeen, doorPsp, 0x18, 20);
}

uint8_t kindSeen;
void SeeSwapKind() {
  kindSeen = pc::Peek8(doorPsp, uint16_t(kResControlBlock + offsetof(SwapControl, swapKind)));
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
    doorPsp = dos::CurrentPsp();  // the door's memory laid out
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
  std::string resident(kSaveLength, '\0');
  CopyLinear(pc::Linear(psp, kSaveStart), resident.data(), kSaveLength);
  mainData.replace((SaveAreaSegment() - psp - 88u) * 16, kSaveLength, resident);
  uint16_t envMcb = uint16_t(pc::Peek16(psp, 0x2C) - 1);
  dos::SetChildWatcher(CopySwapFile);
  DoorSetEnv("PROMPT=swapped");
  uint16_t result =
      RunProgram("C:\\CHILD.EXE", "env PROMPT exit 3 >OUT.TXT", kSwapToFile, 0xFFFF, true);
  EXPECT_EQ(result, 0x0003);
  EXPECT_EQ(Content("OUT.TXT"), "swapped\n");
  EXPECT_EQ(DoorMemory(), before);
  // The image: the main block above the resident area, its save area holding what the resident
  // area held, then the door's environment block (and the child's) with its descriptor in
  // front, its control paragraph first.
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

// What a program finds in the door's resident area while the child runs.
struct ResidentSeen {
  pc::FarPtr doorStack;
  uint16_t stackAtJump;
  pc::IntHandler resumesAt;
  uint16_t recreateAddress;
  uint8_t recreate, divideReturn, entry, swapIn;
  pc::FarPtr divideVector;
  pc::IntHandler recreateJump, entryJump, swapInJump;     // where the far jumps there lead
  pc::IntHandler recreateEntry, entryEntry, swapInEntry;  // what is reached at the offset
  std::string saveArea;
};
ResidentSeen residentSeen;

pc::IntHandler JumpTarget(uint16_t off) {
  return pc::HandlerAt(pc::Peek32(doorPsp, uint16_t(off + 1)));
}

void SeeResidentArea() {
  ResidentSeen& s = residentSeen;
  s.doorStack = pc::Peek32(doorPsp, 0x5C);
  s.stackAtJump = pc::Peek16(doorPsp, 0x90);
  s.resumesAt = pc::HandlerAt(pc::Peek32(doorPsp, s.stackAtJump));
  s.recreateAddress = pc::Peek16(doorPsp, 0x317);
  s.recreate = pc::Peek8(doorPsp, 0x31A);
  s.divideReturn = pc::Peek8(doorPsp, 0x405);
  s.divideVector = pc::GetIntVec(0x00);
  s.entry = pc::Peek8(doorPsp, 0x406);
  s.swapIn = pc::Peek8(doorPsp, 0x4D0);
  s.recreateJump = JumpTarget(0x31A);
  s.entryJump = JumpTarget(0x406);
  s.swapInJump = JumpTarget(0x4D0);
  s.recreateEntry = pc::HandlerAt(pc::Far(doorPsp, 0x31A));
  s.entryEntry = pc::HandlerAt(pc::Far(doorPsp, 0x406));
  s.swapInEntry = pc::HandlerAt(pc::Far(doorPsp, 0x4D0));
  s.saveArea.assign(kSaveLength, '\0');
  CopyLinear(pc::Linear(SaveAreaSegment(), 0), s.saveArea.data(), kSaveLength);
  CopySwapFile();
}

// The resident area a child finds: the door's stack and the resident stack with the address
// the door resumes at, the code at 031Ah, 0405h, 0406h and 04D0h leading to the routines
// reached there, and the resident area's old bytes in the save area among the swapped memory.
TEST_F(RunProgramTest, TheResidentAreaHoldsItsCodeStacksAndSavedBytesWhereTheChildSeesThem) {
  uint16_t psp = dos::CurrentPsp();
  std::string resident(kSaveLength, '\0');
  CopyLinear(pc::Linear(psp, kSaveStart), resident.data(), kSaveLength);
  dos::SetChildWatcher(SeeResidentArea);
  for (uint16_t needed : {uint16_t(0), uint16_t(0xFFFF)}) {  // plain, swapped
    residentSeen = {};
    swapSeen.clear();
    ASSERT_EQ(RunProgram("C:\\CHILD.EXE", "exit 0", kSwapToFile, needed, true), 0) << needed;
    const ResidentSeen& s = residentSeen;
    EXPECT_EQ(s.doorStack, pc::Far(psp, 0xFFFE)) << needed;
    EXPECT_EQ(s.stackAtJump, 0x028A) << needed;
    EXPECT_NE(s.resumesAt, nullptr) << needed;
    EXPECT_EQ(s.recreateAddress, 0x031A) << needed;
    EXPECT_EQ(s.recreate, 0xEA) << needed;  // JMP FAR
    EXPECT_EQ(s.recreateJump, RecreateBlockRoutine) << needed;
    EXPECT_EQ(s.recreateEntry, RecreateBlockRoutine) << needed;
    EXPECT_EQ(s.divideReturn, 0xCF) << needed;  // IRET
    EXPECT_EQ(s.divideVector, pc::Far(psp, 0x0405)) << needed;
    EXPECT_EQ(s.entry, 0xEA) << needed;
    EXPECT_EQ(s.entryJump, ResidentCode) << needed;
    EXPECT_EQ(s.entryEntry, ResidentCode) << needed;
    std::string saved = s.saveArea;
    if (needed == 0) {
      EXPECT_EQ(s.swapIn, 0xCB) << needed;  // RETF: plain mode reads nothing back
      EXPECT_EQ(s.swapInEntry, ReturnToDoor) << needed;
    } else {
      EXPECT_EQ(s.swapIn, 0xEA) << needed;
      EXPECT_EQ(s.swapInJump, SwapInFile) << needed;
      EXPECT_EQ(s.swapInEntry, SwapInFile) << needed;
      saved = swapSeen.substr((SaveAreaSegment() - psp - 88u) * 16, kSaveLength);
    }
    EXPECT_TRUE(saved == resident) << needed;
  }
}

// A PSP the door made inside its own memory, so near below the stub's code that a resident
// area built there would cover it: nothing is swapped, built or run, in any mode. One more
// paragraph down, the PSP serves.
TEST_F(RunProgramTest, AResidentAreaOverTheSwapCodeGives0102AndChangesNothing) {
  uint16_t psp = dos::CurrentPsp();
  uint16_t lowest = uint16_t(SwapCodeParagraph() - 89);
  uint8_t handles[20];
  CopyFromMemory(handles, psp, 0x18, sizeof handles);
  dos::BuildPsp(lowest, pc::Peek16(psp, 0x02), psp, pc::Peek16(psp, 0x2C), handles, "");
  std::string before = DoorMemory();
  dos::SetChildWatcher(CopySwapFile);
  for (uint16_t below : {uint16_t(88), uint16_t(1)}) {
    dos::SetCurrentPsp(uint16_t(SwapCodeParagraph() - below));
    for (uint16_t needed : {uint16_t(0), uint16_t(0xFFFF)}) {  // plain, swapped
      EXPECT_EQ(RunProgram("C:\\CHILD.EXE", "exit 0", kSwapToFile, needed, true), kResidentOverlap)
          << below << " " << needed;
    }
  }
  dos::SetCurrentPsp(psp);
  EXPECT_TRUE(DoorMemory() == before);
  EXPECT_EQ(swapSeen, "");
  EXPECT_TRUE(std::filesystem::is_empty(swapDirectory));
  dos::SetCurrentPsp(lowest);
  EXPECT_EQ(RunProgram("C:\\CHILD.EXE", "exit 6", kSwapToFile, 0, true), 0x0006);
  dos::SetCurrentPsp(psp);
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

TEST_F(RunProgramTest, ChainModeEndsTheProgramWithTheChildsExitCode) {
  EXPECT_EXIT(RunProgram("C:\\CHILD.EXE", "exit 7", 0, 0, true), ::testing::ExitedWithCode(7), "");
  // A program the loader refuses: DOS has no child's code to give, so the program ends with 0.
  MakeFile("NOTES.EXE", "not a program");
  EXPECT_EXIT(RunProgram("C:\\NOTES.EXE", "", 0, 0, true), ::testing::ExitedWithCode(0), "");
}

// Memory the door gave up and a child kept: the door cannot come back and the program ends,
// its swap space given back all the same.
TEST_F(RunProgramTest, AChildThatKeepsTheDoorsMemoryEndsTheProgramWith255) {
  xmem::InstallEms(1024);
  xmem::InstallXms(1024);
  struct {
    void (*child)();
    uint16_t method;
  } cases[] = {
      {KeepThePspOfTheChild, kSwapToFile},          // the main block cannot grow again
      {KeepTheEnvironmentOfTheChild, kSwapToFile},  // a further block cannot be re-created
      {KeepTheEnvironmentOfTheChild, kSwapToEms},
      {KeepTheEnvironmentOfTheChild, kSwapToXms},
  };
  for (const auto& c : cases) {
    dos::SetChildWatcher(c.child);
    EXPECT_EXIT(RunProgram("C:\\CHILD.EXE", "exit 0", c.method, 0xFFFF, true),
                ::testing::ExitedWithCode(255), "")
        << c.method;
    EXPECT_TRUE(std::filesystem::is_empty(swapDirectory)) << c.method;
  }
}

TEST_F(RunProgramTest, ExpandedMemoryIsTriedBeforeExtendedUnlessAskedOtherwise) {
  constexpr uint16_t kAll = kSwapToEms | kSwapToXms | kSwapToFile;
  struct {
    int emsKilobytes;
    uint16_t method;
    uint8_t kind;
  } cases[] = {
      {1024, kAll, kSwapEms},
      {1024, kAll | kXmsFirst, kSwapXms},
      {1024, kSwapToEms | kSwapToFile | kXmsFirst, kSwapEms},
      {16, kAll, kSwapXms},  // too little expanded memory for the door
      {1024, kSwapToFile | kXmsFirst, kSwapFile},
  };
  dos::SetChildWatcher(SeeSwapKind);
  xmem::InstallXms(1024);
  for (const auto& c : cases) {
    xmem::InstallEms(c.emsKilobytes);
    kindSeen = 0;
    EXPECT_EQ(RunProgram("C:\\CHILD.EXE", "exit 0", c.method, 0xFFFF, true), 0) << c.method;
    EXPECT_EQ(kindSeen, c.kind) << c.method;
  }
}

// Output redirected to a file the child appends to or that is emptied first, error output;
// the door's own handles are as before after the child, and a file that cannot be made
// fails the call before anything runs.
TEST_F(RunProgramTest, RedirectionsReachTheChildAndLeaveTheDoorsHandlesAlone) {
  MakeFile("IN.TXT", "from a file\n");
  struct {
    const char* parameters;
    const char* file;
    const char* content;
  } cases[] = {
      {"args >>OUT.TXT", "OUT.TXT", "before\n[args]\n"},
      {"args >OUT.TXT", "OUT.TXT", "[args]\n"},
      {"args >>NEW.TXT", "NEW.TXT", "[args]\n"},
      {"warn oops >&ERR.TXT", "ERR.TXT", "oops\n"},
      {"warn oops >&>OUT.TXT", "OUT.TXT", "before\noops\n"},
  };
  std::string handles = HandleTable();
  for (const auto& c : cases) {
    MakeFile("OUT.TXT", "before\n");
    std::filesystem::remove(Host("NEW.TXT"));
    EXPECT_EQ(RunProgram("C:\\CHILD.EXE", c.parameters, kSwapToFile, 0xFFFF, true), 0)
        << c.parameters;
    EXPECT_EQ(Content(c.file), c.content) << c.parameters;
    EXPECT_EQ(HandleTable(), handles) << c.parameters;
  }
  // Input from a file, the output going where the door's own goes.
  dos::Handle file = 0, saved = 0;
  ASSERT_EQ(dos::Create("DOOR.TXT", 0, file), dos::kOk);
  ASSERT_EQ(dos::Duplicate(dos::kStdOut, saved), dos::kOk);
  ASSERT_EQ(dos::ForceDuplicate(file, dos::kStdOut), dos::kOk);
  EXPECT_EQ(RunProgram("C:\\CHILD.EXE", "cat <IN.TXT", kSwapToFile, 0xFFFF, true), 0);
  EXPECT_EQ(Content("DOOR.TXT"), "from a file\n");
  dos::ForceDuplicate(saved, dos::kStdOut);
  dos::Close(saved);
  dos::Close(file);

  std::string before = DoorMemory();
  EXPECT_EQ(RunProgram("C:\\CHILD.EXE", "args >NODIR\\OUT.TXT", kSwapToFile, 0xFFFF, true),
            kRedirectionFailed + dos::kPathNotFound);
  EXPECT_EQ(DoorMemory(), before);
  EXPECT_EQ(HandleTable(), handles);
  EXPECT_TRUE(std::filesystem::is_empty(swapDirectory));
}

// A file the door has open is closed in the table the child inherits and is the door's again
// afterwards, in every mode that returns.
TEST_F(RunProgramTest, TheDoorsOwnFilesAreHiddenFromTheChildAndOpenAfter) {
  dos::Handle file = 0;
  ASSERT_EQ(dos::Create("DOOR.LOG", 0, file), dos::kOk);
  ASSERT_GE(file, 5);
  dos::SetChildWatcher(SeeDoorHandles);
  for (uint16_t needed : {uint16_t(0), uint16_t(0xFFFF)}) {  // plain, swapped
    EXPECT_EQ(RunProgram("C:\\CHILD.EXE", "exit 0", kSwapToFile, needed, true), 0);
    EXPECT_EQ(doorTableSeen[file], dos::kHandleClosed) << needed;
    uint16_t done = 0;
    EXPECT_EQ(dos::Write(file, "x", 1, done), dos::kOk) << needed;
  }
  dos::Close(file);
  EXPECT_EQ(Content("DOOR.LOG"), "xx");
}

}  // namespace

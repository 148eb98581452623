// The memory arena and the program's PSP, through int 21h as a program calls them.
#include "platform/dos/arena.h"

#include "platform/dos/psp.h"
#include "platform/dos/test_fixture.h"

namespace dos::testing {
namespace {

struct Block {
  uint16_t mcb;
  uint8_t type;
  uint16_t owner, size;
};

std::vector<Block> Chain() {
  std::vector<Block> blocks;
  for (uint16_t mcb = FirstMcb(); blocks.size() < 100; mcb = uint16_t(mcb + McbSize(mcb) + 1)) {
    blocks.push_back({mcb, McbType(mcb), McbOwner(mcb), McbSize(mcb)});
    if (McbType(mcb) != kMcbMiddle) break;
  }
  return blocks;
}

class ArenaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::SetIntVec(0x21, Int21);
    static char a[] = "PATH=C:\\BIN", b[] = "PROMPT=$p$g";
    std::vector<std::string> env = {a, b};
    LoadProgramMemory(env, "C:\\DOORS\\MORVANE.EXE", " FIRST.TXT second.dat");
    ResetHandles();
    psp_ = CurrentPsp();
  }
  pc::Regs Call(pc::Regs r) {
    pc::Intr(0x21, r);
    return r;
  }
  pc::Regs Allocate(uint16_t paragraphs) {
    pc::Regs r;
    r.ax = 0x4800, r.bx = paragraphs;
    return Call(r);
  }

  pc::Machine machine_;
  pc::MachineScope scope_{machine_};
  uint16_t psp_ = 0;
};

TEST_F(ArenaTest, TheProgramIsLaidOutAsDosLoadsIt) {
  pc::Regs r;
  r.ax = 0x5200;
  r = Call(r);
  EXPECT_EQ(pc::Peek16(r.es, uint16_t(r.bx - 2)), FirstMcb());

  std::vector<Block> chain = Chain();
  ASSERT_EQ(chain.size(), 4u);
  EXPECT_EQ(chain[0].owner, kMcbDos);
  EXPECT_EQ(chain[1].owner, psp_);  // the environment block
  EXPECT_EQ(chain[1].mcb + 1, pc::Peek16(psp_, kPspEnvironment));
  EXPECT_EQ(chain[2].mcb + 1, psp_);
  EXPECT_EQ(chain[2].owner, psp_);
  EXPECT_EQ(chain[2].size, kProgramParagraphs);
  EXPECT_EQ(chain[3].type, kMcbLast);
  EXPECT_EQ(chain[3].owner, kMcbFree);
  EXPECT_EQ(chain[3].mcb + chain[3].size + 1, 0xA000);
  EXPECT_EQ(pc::Peek16(psp_, kPspTopOfMemory), chain[3].mcb);

  // The PSP's DOS fields.
  EXPECT_EQ(pc::Peek16(psp_, 0), 0x20CD);
  EXPECT_EQ(pc::Peek16(psp_, kPspHandleCount), 20);
  EXPECT_EQ(pc::Peek32(psp_, kPspHandleTable), pc::Far(psp_, kPspHandles));
  for (uint16_t h = 0; h < 20; ++h) {
    EXPECT_EQ(pc::Peek8(psp_, uint16_t(kPspHandles + h)), h < 5 ? h : kHandleClosed) << h;
  }
  std::string tail;
  for (uint16_t i = 0; i <= pc::Peek8(psp_, kPspTail); ++i) {
    tail += char(pc::Peek8(psp_, uint16_t(kPspTail + 1 + i)));
  }
  EXPECT_EQ(tail, " FIRST.TXT second.dat\r");
  // The two file control blocks from the first two names.
  std::string fcbs;
  for (uint16_t i = 0; i < 12; ++i) fcbs += char(pc::Peek8(psp_, uint16_t(kPspFcb1 + i)));
  for (uint16_t i = 0; i < 12; ++i) fcbs += char(pc::Peek8(psp_, uint16_t(kPspFcb2 + i)));
  EXPECT_EQ(fcbs, std::string("\0FIRST   TXT\0SECOND  DAT", 24));

  // The environment block: strings, a NUL, the word 1, the program's path.
  uint16_t env = pc::Peek16(psp_, kPspEnvironment);
  std::string block;
  for (uint16_t i = 0; i < 60; ++i) block += char(pc::Peek8(env, i));
  static const char kExpected[] = "PATH=C:\\BIN\0PROMPT=$p$g\0\0\1\0C:\\DOORS\\MORVANE.EXE";
  EXPECT_EQ(block.substr(0, sizeof kExpected), std::string(kExpected, sizeof kExpected));
  // The owner name in the control blocks.
  EXPECT_EQ(pc::Peek8(chain[2].mcb, kMcbName), 'M');
}

TEST_F(ArenaTest, AllocationIsFirstFitAndResizingTakesTheFreeBlocksAfter) {
  pc::Regs a = Allocate(0x100), b = Allocate(0x200), c = Allocate(0x100);
  ASSERT_FALSE(a.carry() || b.carry() || c.carry());
  EXPECT_EQ(b.ax, a.ax + 0x101);
  EXPECT_EQ(McbOwner(uint16_t(a.ax - 1)), psp_);

  pc::Regs r;
  r.ax = 0x4900, r.es = b.ax;
  EXPECT_FALSE(Call(r).carry());
  pc::Regs small = Allocate(0x80);  // first fit: into the freed block, split
  EXPECT_EQ(small.ax, b.ax);
  EXPECT_EQ(McbOwner(uint16_t(small.ax + 0x80)), kMcbFree);

  // Growing takes the free rest after it, up to the next block in use, no more.
  r = {};
  r.ax = 0x4A00, r.es = small.ax, r.bx = 0x300;
  r = Call(r);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, kInsufficientMemory);
  EXPECT_EQ(r.bx, 0x200);
  EXPECT_EQ(McbSize(uint16_t(small.ax - 1)), 0x80);  // unchanged after the refusal
  r = {};
  r.ax = 0x4A00, r.es = small.ax, r.bx = 0x200;
  EXPECT_FALSE(Call(r).carry());
  EXPECT_EQ(McbSize(uint16_t(small.ax - 1)), 0x200);
  EXPECT_EQ(uint16_t(small.ax + 0x200), c.ax - 1);

  // Shrinking the program's own block leaves a free block behind it.
  r = {};
  r.ax = 0x4A00, r.es = psp_, r.bx = 88;
  EXPECT_FALSE(Call(r).carry());
  EXPECT_EQ(McbOwner(uint16_t(psp_ + 88)), kMcbFree);
  EXPECT_EQ(Allocate(0x10).ax, psp_ + 89);

  // The largest free block, as a program asks for it.
  pc::Regs all = Allocate(0xFFFF);
  EXPECT_TRUE(all.carry());
  EXPECT_EQ(all.ax, kInsufficientMemory);
  EXPECT_EQ(all.bx, 0xA000 - (c.ax + 0x100) - 1);
}

TEST_F(ArenaTest, ABlockThatIsNotThereIsRefused) {
  pc::Regs r;
  r.ax = 0x4900, r.es = uint16_t(psp_ + 1);
  r = Call(r);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, kInvalidBlock);
  r = {};
  r.ax = 0x4A00, r.es = 0x0500, r.bx = 1;
  EXPECT_EQ(Call(r).ax, kInvalidBlock);
  // A chain that no longer holds together.
  pc::Poke8(uint16_t(psp_ - 1), kMcbType, 'X');
  pc::Regs broken = Allocate(0x8000);
  EXPECT_TRUE(broken.carry());
  EXPECT_EQ(broken.ax, kArenaTrashed);
}

}  // namespace
}  // namespace dos::testing

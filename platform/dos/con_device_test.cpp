#include "platform/dos/con_device.h"

#include <string>

#include "platform/dos/files.h"
#include "platform/dos/test_fixture.h"
#include "platform/pc/bios.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"

namespace dos::testing {
namespace {

class ConTest : public DosTest {
 protected:
  void SetUp() override {
    pc::InstallBios(machine_);
    DosTest::SetUp();
    ResetHandles(/*stdioIsCon=*/true);
  }
  std::string Row(int row, int width) {
    std::string text;
    for (int column = 0; column < width; ++column) {
      text += char(machine_.Memory()[pc::video::CellAddress(column, row)]);
    }
    return text;
  }
};

TEST_F(ConTest, StandardOutputIsTheScreen) {
  uint16_t done = 0;
  ASSERT_EQ(Write(kStdOut, "Hi\r\nthere", 9, done), 0);
  EXPECT_EQ(done, 9);
  EXPECT_EQ(Row(0, 2), "Hi");
  EXPECT_EQ(Row(1, 5), "there");
  EXPECT_EQ(pc::video::CursorRow(), 1);
  EXPECT_EQ(pc::video::CursorColumn(), 5);
}

TEST_F(ConTest, StandardInputReadsAnEditedLineWithEcho) {
  for (uint8_t ch : {'a', 'b', '\b', 'c', '\r'}) pc::StoreKeystroke(ch, 0);
  char buffer[3];
  uint16_t done = 0;
  ASSERT_EQ(Read(kStdIn, buffer, 3, done), 0);
  EXPECT_EQ(std::string(buffer, done), "ac\r");
  ASSERT_EQ(Read(kStdIn, buffer, 3, done), 0);  // the rest of the same line
  EXPECT_EQ(std::string(buffer, done), "\n");
  EXPECT_EQ(Row(0, 3), "ac ");

  pc::StoreKeystroke(0x1A, 0);  // Ctrl-Z: end of input
  pc::StoreKeystroke('\r', 0);
  ASSERT_EQ(Read(kStdIn, buffer, 3, done), 0);
  EXPECT_EQ(done, 0);
}

}  // namespace
}  // namespace dos::testing

#include "doorkit/control/status_bar.h"

#include "doorkit/io/door_test_rig.h"
#include "doorkit/io/text_format.h"

namespace {

using door_test::DoorRig;

TEST_F(DoorRig, TitlePageShowsTheDoorTitleAndTheKitCredit) {
  doorState.doorTitle = " ";
  doorState.doorTitle += Centre("MORVANE v1.o3", 84, ' ');
  ShowStatusPage(9);
  EXPECT_EQ(doorState.statusPage, 9);
  EXPECT_TRUE(doorState.statusBarShown);
  EXPECT_EQ(ScreenRow(1), std::string(36, ' ') + "MORVANE v1.o3");
  std::string credit = ScreenRow(2);
  EXPECT_EQ(credit.substr(0, 4), " \xC4\xC4[");
  EXPECT_NE(credit.find("2.67"), std::string::npos);
  EXPECT_EQ(credit.substr(credit.size() - 2), "\xC4\xC4");
  EXPECT_LE(credit.size(), 80u);
  EXPECT_EQ(AttrAt(6, 2), 0x74);  // the kit's name is highlighted

  ShowStatusPage(10);
  EXPECT_FALSE(doorState.statusBarShown);
  EXPECT_EQ(doorState.statusPage, 9);  // hiding keeps the page
  EXPECT_EQ(ScreenRow(1), "");
  ShowStatusPage(10);  // already hidden: nothing
  EXPECT_FALSE(doorState.statusBarShown);
}

}  // namespace

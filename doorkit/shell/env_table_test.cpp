#include "doorkit/shell/env_table.h"

#include "doorkit/shell/shell_test_rig.h"

namespace {

using shell::testing::ShellTest;

class EnvTableTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SetEnvironment({"PATH=C:\\DOS", "PROMPT=$p$g", "Mixed=Case", "EMPTY="});
  }
};

TEST_F(EnvTableTest, ReadsTheProcessEnvironmentUntilTheTableExists) {
  EXPECT_FALSE(envTable.exists);
  EXPECT_EQ(GetEnvValue("path").str(), "C:\\DOS");
  EXPECT_EQ(GetEnvValue("Mixed").str(), "");  // the process environment is matched in upper case
  EXPECT_EQ(GetEnvValue("PAT").str(), "");
  EXPECT_EQ(GetEnvValue("NOPE").str(), "");
  EXPECT_FALSE(envTable.exists);
}

TEST_F(EnvTableTest, SetsReplacesAndDeletesVariables) {
  SetEnvString("path=C:\\BIN");
  SetEnvString("PROMPT=");
  SetEnvString("NOEQUALS");
  SetEnvString("new=Value Kept");
  SetEnvString("GONE=");  // deleting what is not there changes nothing
  EXPECT_EQ(envTable.slots, (std::vector<std::string>{"PATH=C:\\BIN", "", "Mixed=Case",
                                                      "EMPTY=", "NEW=Value Kept"}));
  EXPECT_EQ(GetEnvValue("Path").str(), "C:\\BIN");
  EXPECT_EQ(GetEnvValue("mixed").str(), "Case");
  EXPECT_EQ(GetEnvValue("PROMPT").str(), "");
  SetEnvString("Prompt=$t$g");  // a deleted slot stays empty; the variable comes back at the end
  EXPECT_EQ(envTable.slots.size(), 6u);
  EXPECT_EQ(envTable.slots.back(), "PROMPT=$t$g");
  // The environment DOS gave the door is not changed.
  EXPECT_EQ(dos::EnvStrings()[0], "PATH=C:\\DOS");
}

}  // namespace

// The command line and environment as a program receives them.
#include <gtest/gtest.h>

#include "platform/dos/command_line.h"
#include "platform/dos/paths.h"

namespace dos {
namespace {

TEST(CommandLine, TheTailIsTheArgumentsJoinedAndSplitAsTheRunTimeLibraryDoes) {
  SetDrives({{'C', "/"}}, "/");
  std::string a0 = "/usr/bin/door", a1 = "-N:1", a2 = "two  words", a3 = "\tlast";
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
  SetCommandLine(4, argv);
  EXPECT_EQ(CommandTail(), "-N:1 two  words \tlast");
  EXPECT_EQ(ParamCount(), 4);
  EXPECT_EQ(ParamStr(1), "-N:1");
  EXPECT_EQ(ParamStr(2), "two");
  EXPECT_EQ(ParamStr(3), "words");
  EXPECT_EQ(ParamStr(4), "last");
  EXPECT_EQ(ParamStr(5), "");
  EXPECT_EQ(ParamStr(-1), "");
  EXPECT_TRUE(ParamStr(0).view().starts_with("C:\\")) << ParamStr(0).str();

  std::string longArg(200, 'x');
  char* argvLong[] = {a0.data(), longArg.data(), nullptr};
  SetCommandLine(2, argvLong);
  EXPECT_EQ(CommandTail().size(), 126u);
  EXPECT_EQ(ParamCount(), 1);
}

TEST(Environment, KeepsTheStringsInOrder) {
  std::string e1 = "PCEXPRESS=C:\\PCE", e2 = "PATH=C:\\DOS";
  char* envp[] = {e1.data(), e2.data(), nullptr};
  SetEnvironment(envp);
  EXPECT_EQ(EnvCount(), 2);
  EXPECT_EQ(EnvStr(1), "PCEXPRESS=C:\\PCE");
  EXPECT_EQ(EnvStr(2), "PATH=C:\\DOS");
  EXPECT_EQ(EnvStr(3), "");
}

}  // namespace
}  // namespace dos

/*
 * Checks PString through its raw memory as well as its text: a length byte followed by a fixed
 * number of characters.
 */
#include "platform/pstring.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(PString, CutsAndKeepsItsByteLayout) {
  static_assert(sizeof(PString<10>) == 11);
  PString<5> s = "abcdefgh";
  EXPECT_EQ(s, "abcde");
  // The five places are already full, so the append adds nothing.
  s += "xyz";
  EXPECT_EQ(s.size(), 5u);
  PString<3> t = s;
  EXPECT_EQ(t, "abc");
}

TEST(PString, AssignmentLeavesTheBytesAfterTheTextAlone) {
  struct Record {
    PString<8> name;
  } record;
  std::memcpy(&record,
              "\x08"
              "ABCDEFGH",
              9);
  record.name = "xy";
  EXPECT_EQ(std::memcmp(&record,
                        "\x02"
                        "xyCDEFGH",
                        9),
            0);
  // The length goes from 2 to 3 and only C gives way to r; D to H still come from the first
  // memcpy.
  record.name = std::string("pqr");
  EXPECT_EQ(std::memcmp(&record,
                        "\x03"
                        "pqrDEFGH",
                        9),
            0);
}

TEST(PString, StoredLengthBeyondTheRoomIsReadAsTheRoom) {
  PString<4> s;
  std::memcpy(&s,
              "\xFF"
              "abcd",
              5);
  // size() caps the stored 255 at 4, while lengthByte() shows it raw until clampLength() writes
  // the cap back.
  EXPECT_EQ(s.size(), 4u);
  EXPECT_EQ(s.lengthByte(), 0xFF);
  s.clampLength();
  EXPECT_EQ(s.lengthByte(), 4);
}

TEST(PString, AnEmptyViewWithNoCharactersBehindItIsAnEmptyText) {
  PString<4> s("ab");
  // A default string_view has a null data pointer and length 0.
  s = std::string_view();
  EXPECT_TRUE(s.empty());
  s += std::string_view();
  EXPECT_EQ(PString<4>(std::string_view()), "");
  EXPECT_TRUE(s.empty());
}

}  // namespace

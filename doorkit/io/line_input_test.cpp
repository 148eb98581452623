#include "doorkit/io/line_input.h"

#include "doorkit/io/door_test_rig.h"

namespace {

using door_test::DoorRig;

// n cursor-left sequences.
std::string L(size_t n) {
  std::string s;
  while (n--) s += "\x1B[1D";
  return s;
}
std::string Rep(char c, size_t n) {
  return std::string(n, c);
}

constexpr char kFill = '.';
const std::string kLeft = "\x1B[D", kRight = "\x1B[C", kHome = "\x1B[H", kEnd = "\x1B[K";
const std::string kBs = "\x08", kCr = "\r", kEsc = "\x1B";

struct EditCase {
  const char* what;
  const char* preset;
  uint8_t max;
  std::string keys;  // typed by the caller
  std::string answer;
  std::string sent;  // everything the caller receives, the final line end included
  bool escaped = false;
};

void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.what;
}

class LineEditor : public DoorRig, public ::testing::WithParamInterface<EditCase> {};

TEST_P(LineEditor, EditsInPlaceOnBothSides) {
  const EditCase& c = GetParam();
  GoRemote();
  Caller(c.keys);
  PString<255> answer(c.preset);
  DoorInputLine(answer, c.max, false, false, kFill);
  EXPECT_EQ(answer.str(), c.answer);
  EXPECT_EQ(Sent(), c.sent);
  EXPECT_EQ(doorState.inputEscaped, c.escaped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineEditor,
    ::testing::Values(
        EditCase{"overwrite, never insert", "", 5, "ab" + kLeft + kLeft + "x" + kCr, "xb",
                 Rep(kFill, 5) + L(5) + "ab" + L(2) + "x" + "b" + "   \r\n"},
        EditCase{"full field: the last character is replaced", "", 2, "abc" + kCr, "ac",
                 ".." + L(2) + "ab" + L(1) + "c" + "\r\n"},
        EditCase{"Backspace and Left at the start, Right and End at the end do nothing", "", 3,
                 kBs + kLeft + "a" + kRight + kEnd + kCr, "a", "..." + L(3) + "a" + "  \r\n"},
        EditCase{"Home after the first character", "", 4, "ab" + kLeft + kHome + "z" + kCr, "zb",
                 "...." + L(4) + "ab" + L(1) + L(1) + "z" + "b" + "  \r\n"},
        EditCase{"Backspace at the end", "", 4, "ab" + kBs + kCr, "a",
                 "...." + L(4) + "ab" + L(1) + "." + L(1) + "   \r\n"},
        EditCase{"Backspace inside redraws the field", "", 5, "abc" + kLeft + kBs + kCr, "ac",
                 "....." + L(5) + "abc" + L(1) + L(2) + "ac" + "..." + L(4) + "c" + "   \r\n"},
        EditCase{"Right reprints the character it passes", "", 4,
                 "abc" + kHome + kRight + "x" + kCr, "axc",
                 "...." + L(4) + "abc" + L(3) + "a" + "x" + "c" + " \r\n"},
        EditCase{"End prints the rest", "", 4, "abc" + kHome + kEnd + kCr, "abc",
                 "...." + L(4) + "abc" + L(3) + "abc" + " \r\n"},
        EditCase{"ESC gives back the value on entry", "hi", 4, "x" + kEsc, "hi",
                 "hi" + Rep(kFill, 2) + L(2) + "x" + L(3) + "hi" + "  \r\n", true},
        EditCase{"a preset longer than the field is cut, even on ESC", "abcdef", 3, kEsc, "abc",
                 "abc" + L(3) + "abc" + "\r\n", true},
        EditCase{"a late cursor sequence: the lone ESC abandons the edit", "", 3, "a" + kEsc, "",
                 "..." + L(3) + "a" + L(1) + "   \r\n", true},
        EditCase{"ESC then another character gives that character", "", 3, "a" + kEsc + "b" + kCr,
                 "ab", "..." + L(3) + "ab" + " \r\n"},
        EditCase{"ESC [ and an unknown letter give that letter", "", 3, "a" + kEsc + "[z" + kCr,
                 "az", "..." + L(3) + "az" + " \r\n"},
        EditCase{"the caller's DEL and other high codes are text", "", 3,
                 std::string("\x7F\xB0") + kCr, "\x7F\xB0", "..." + L(3) + "\x7F\xB0 \r\n"},
        EditCase{"Ctrl letters, TAB, Up and Down do nothing", "", 3,
                 "\x01\t" + std::string("\x1B[A\x1B[B") + "a" + kCr, "a",
                 "..." + L(3) + "a" + "  \r\n"},
        EditCase{"a field of no room takes nothing", "", 0, "ab" + kCr, "", "\r\n"},
        // What the caller typed is drawn again as it stands, never as colours or macros.
        EditCase{"a caller's pipe code and macro reprinted by End", "", 16,
                 "|09@USERNAME@" + kHome + kEnd + kCr, "|09@USERNAME@",
                 Rep(kFill, 16) + L(16) + "|09@USERNAME@" + L(13) + "|09@USERNAME@" + "   \r\n"},
        EditCase{"an @X code left by Backspace inside, redrawn", "", 6, "@X1FF" + kLeft + kBs + kCr,
                 "@X1F",
                 "......" + L(6) + "@X1FF" + L(1) + L(4) + "@X1F" + ".." + L(3) + "F" + "  \r\n"},
        EditCase{"a preset with codes, drawn and given back on ESC", "|09@USERNAME@", 13,
                 "x" + kEsc, "|09@USERNAME@",
                 "|09@USERNAME@" + L(1) + "x" + L(13) + "|09@USERNAME@" + "\r\n", true}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(DoorRig, LocalKeysEditTheFieldAndShowOnTheLocalScreen) {
  GoRemote();
  doorState.sysopKeysOff = true;  // F1 reaches the field
  Caller("abc");
  Local(0, 0x47);  // Home
  Local(0, 0x53);  // Del: "bc"
  Local(0, 0x4D);  // Right
  Local(0, 0x53);  // Del: "b"
  Local(0, 0x3B);  // F1 is stored as BBh
  Local('\r', 0x1C);
  PString<255> answer;
  DoorInputLine(answer, 5, false, false, kFill);
  EXPECT_EQ(answer.str(), "b\xBB");
  EXPECT_EQ(Sent(), "....." + L(5) + "abc" + L(3) + "bc." + L(3) + "b" + L(1) + "b." + L(1) +
                        "\xBB" + "   \r\n");
  EXPECT_EQ(ScreenRow(1), "b\xBB");
  EXPECT_EQ(pc::crt::WhereY(), 2);
}

TEST_F(DoorRig, UpperCaseAndClearFirst) {
  Caller("ab1" + kCr);
  GoRemote();
  PString<255> answer("old");
  DoorInputLine(answer, 4, true, true, kFill);
  EXPECT_EQ(answer.str(), "AB1");
  EXPECT_EQ(Sent().substr(0, 4), "....");
}

}  // namespace

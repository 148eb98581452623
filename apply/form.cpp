#include "apply/form.h"

#include <string>
#include <vector>

#include "doorkit/io/door_io.h"

namespace {

constexpr uint8_t kLabelColour = 9;  // light blue
constexpr uint8_t kFrameColour = 8;  // dark grey
constexpr uint8_t kInputColour = 7;  // light grey
constexpr char kFiller = '\xFA';     // the middle dot of the frames

// One piece of the form: a label, or a field frame ("[", dots, "]") with what surrounds it.
struct Piece {
  bool frame;
  std::string text;
};

Piece Label(std::string text) {
  return {false, std::move(text)};
}
Piece Frame(size_t dots, std::string after = "", std::string before = "") {
  return {true, before + "[" + std::string(dots, kFiller) + "]" + after};
}

// Rows 12 to 21, each exactly 80 columns; the label "  RLX: " starts in the last two columns
// of row 20 and goes on in row 21.
const std::vector<Piece> kRows[] = {
    {Label("hANDLE: "), Frame(28), Label(" rEALNAME: "), Frame(29)},
    {Label("aDDRESS: "), Frame(27), Label(" ziPCODE: "), Frame(4, " "), Label("hOMEPHONE: "),
     Frame(12)},
    {Label("wHAT aRE yOU aPPLYiNG fOR:"), Frame(51, "", " ")},
    {Label("wHY dO yOU wANNA bECOME a mEMBER?: "), Frame(43)},
    {Label("nAME sOME rEFERENCES: "), Frame(56)},
    {Label("yEARS mODEMiNG: "), Frame(2, " "), Label(" aGE: "), Frame(2, std::string(49, ' '))},
    {Label("nAME sOME bOARDS yOU viSiT: "), Frame(50)},
    {Label("sAY wHAT tHiS eXPRESiONS sTAND fOR:" + std::string(45, ' '))},
    {Label("THG: "), Frame(17, " "), Label(" D0D: "), Frame(17, " "), Label(" FOOD: "),
     Frame(17, " "), Label("  RLX: ")},
    {Frame(17, " "), Label(" RZR: "), Frame(17, " "), Label(" ZOT:  "), Frame(17, " ")},
};

struct Field {
  uint8_t column, row, maxLength;
};

// Where each answer is typed, in form order.
constexpr Field kFields[kAnswerCount] = {
    {10, 12, 28}, {51, 12, 29}, {11, 13, 27}, {50, 13, 4},  {68, 13, 12}, {29, 14, 51},
    {37, 15, 43}, {24, 16, 56}, {18, 17, 2},  {29, 17, 2},  {30, 18, 50}, {7, 20, 17},
    {33, 20, 17}, {60, 20, 17}, {7, 21, 17},  {33, 21, 17}, {60, 21, 17},
};

}  // namespace

void DrawForm() {
  for (const std::vector<Piece>& row : kRows) {
    for (const Piece& piece : row) {
      DoorSetForeground(piece.frame ? kFrameColour : kLabelColour);
      DoorPrint(piece.text);
    }
  }
}

void AskQuestions(Answers& answers) {
  for (int i = 0; i < kAnswerCount; ++i) {
    const Field& field = kFields[i];
    DoorGotoXY(field.column, field.row);
    DoorSetForeground(kInputColour);
    DoorInputLine(answers[i], field.maxLength, false, false, kFiller);
    DoorSetForeground(kFrameColour);
    DoorGotoXY(field.column, field.row);
    DoorPrintVerbatim(answers[i]);
  }
}

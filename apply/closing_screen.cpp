#include "apply/closing_screen.h"

#include <string>

#include "doorkit/io/door_io.h"

namespace {

constexpr uint8_t kTextColour = 7;  // light grey
constexpr uint8_t kArtColour = 8;   // dark grey
constexpr uint8_t kArtInside = 55;  // a box of 57 columns in lines of 69
constexpr size_t kArtMargin = 6;

// CP437 double-line box drawing and the light shade.
constexpr char kTopLeft = '\xC9', kTopRight = '\xBB', kBottomLeft = '\xC8', kBottomRight = '\xBC',
               kAcross = '\xCD', kDown = '\xBA', kShade = '\xB0';

std::string ArtLine(char left, std::string_view inside, char right) {
  const std::string margin(kArtMargin, ' ');
  return margin + left + std::string(inside) + right + margin;
}

std::string Boxed(std::string_view text, char fill = ' ') {
  return ArtLine(kDown, Centre(text, kArtInside, fill), kDown);
}

}  // namespace

void ShowClosingScreen() {
  DoorClearScreen();
  DoorPrintLn(std::string(26, ' '));
  DoorSetForeground(kTextColour);
  DoorPrintLn(std::string(16, ' ') + "ZOT bRiNGS yOU tHiS eXCELLENT aPPLY dOOR!!.. ");
  DoorSetForeground(kArtColour);
  DoorPrintLn(ArtLine(kTopLeft, std::string(kArtInside, kAcross), kTopRight));
  DoorPrintLn(Boxed(""));
  DoorPrintLn(Boxed(" tHANKS fOR aPPLYiNG ", kShade));
  DoorPrintLn(Boxed("yOUR aNSWERS aRE oN tHEiR wAY tO tHE sYSOP"));
  DoorPrintLn(Boxed(" KELDORAN ", kShade));
  DoorPrintLn(Boxed(""));
  DoorPrintLn(ArtLine(kBottomLeft, std::string(kArtInside, kAcross), kBottomRight));
  DoorSetForeground(kTextColour);
  DoorPrintLn(std::string(29, ' ') + "cODED bY zOT oF KELDORAN");
  DoorPrintLn("");
}

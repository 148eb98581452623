#include "apply/keldoran_art.h"

#include <string>

#include "apply/door_name.h"
#include "doorkit/io/door_io.h"

namespace {

// The letters drawn with stand-ins that read well in source: '#' full block, 'v' lower half
// block, 'a' upper half block, ':' light shade; everything else stays as it is.
constexpr const char* kLetters[kArtLines - 1] = {
    "   ##   ##  #######  ##       ######v  v#####v  ######v  v#####v  ##v  ##",
    "   ##  ##   ##       ##       ##   ##  ##   ##  ##   ##  ##   ##  ###v ##",
    "   ##v##    ##vvv    ##       ##   ##  ##   ##  ######a  #######  ## ####",
    "   #####    ##aaa    ##       ##   ##  ##   ##  ##a##    ##   ##  ##  ###",
    "   ##  ##   ##       ##       ##   ##  ##   ##  ##  ##   ##   ##  ##   ##",
    "   ##   ##  #######  #######  ######a  a#####a  ##   ##  ##   ##  ##   ##",
    "    :::::::  :::::::  :::::::  :::::::  :::::::  :::::::  :::::::  :::::::",
};
// The colour each line starts in; the fifth keeps the colour in force.
constexpr const char* kLineColours[kArtLines - 1] = {"@X09", "@X09", "@X01", "@X01",
                                                     "",     "@X01", "@X08"};
constexpr int kPresentsColumn = 9;   // on the screen
constexpr int kDoorNameColumn = 57;  // on the screen; one less in the report

std::string Drawn(const char* pattern) {
  std::string line;
  for (const char* p = pattern; *p; ++p) {
    switch (*p) {
      case '#':
        line += '\xDB';
        break;
      case 'v':
        line += '\xDC';
        break;
      case 'a':
        line += '\xDF';
        break;
      case ':':
        line += '\xB0';
        break;
      default:
        line += *p;
    }
  }
  return line;
}

}  // namespace

PString<255> ArtScreenLine(int number) {
  if (number < kArtLines)
    return std::string(" ") + kLineColours[number - 1] + Drawn(kLetters[number - 1]);
  const std::string presents = "Keldoran presents!";
  std::string line = std::string(kPresentsColumn - 1, ' ') + "@X07" + presents;
  line += std::string(kDoorNameColumn - kPresentsColumn - presents.size(), ' ');
  return line + "@X08" + kDoorName;
}

PString<255> ArtReportLine(int number) {
  if (number < kArtLines) return PadRight(Drawn(kLetters[number - 1]), kReportArtWidth);
  return PadRight(std::string(kDoorNameColumn - 2, ' ') + kDoorName, kReportArtWidth);
}

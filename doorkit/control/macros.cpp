// Macro expansion for door output.
#include "doorkit/control/macros.h"

#include <string_view>

#include "doorkit/control/date_texts.h"
#include "doorkit/control/drop_files.h"
#include "doorkit/io/door_io.h"

namespace {

using Text = PString<255>;

// Keywords end with their closing "@"; the collecting stops after this many characters.
constexpr size_t kMaxKeywordLength = 21;
// Has both its "@" signs, unlike the table's keywords, because it is searched for in the text
// itself. That search is case-sensitive.
constexpr std::string_view kClearToEol = "@CLREOL@";
constexpr std::string_view kEraseToEol = "\x1B[0K";

// Types 0 to 3 have names; a higher one is shown as its number, so 2 gives "bytes only" and 7
// gives "7".
Text RatioTypeText() {
  static constexpr const char* kNames[] = {"files+bytes", "files only", "bytes only", "disabled"};
  const uint16_t type = doorUser.ratioType;
  return type < std::size(kNames) ? Text(kNames[type]) : IntToStr(type);
}

// An index the host configuration has no entry for gives an empty text.
Text ComputerTypeText() {
  const uint16_t type = doorUser.computerType;
  return type < kComputerTypeCount ? Text(hostConfig.computerTypeNames[type]) : Text();
}

// A lookup that fails leaves conferenceRecord alone, so the name is then that of the last
// successful lookup, or empty if there was none. Each lookup may also change msgBaseDir.
Text ConferenceNameText() {
  LookupConference(doorUser.conference);
  return conferenceRecord.name;
}

// BBS.DAT that cannot be read gives an empty text rather than a made-up count.
Text TotalCallsText() {
  // The file is read anew at each expansion, so the count is as current as the host's file.
  BbsDatRecord record{};
  return ReadBbsDat(record) ? IntToStr(record.totalCalls) : Text();
}

Text TodayCallsText() {
  BbsDatRecord record{};
  return ReadBbsDat(record) ? IntToStr(record.todayCalls) : Text();
}

Text BaudText() {
  return doorState.localMode ? Text("Local") : IntToStr(doorUser.baudRate);
}

// Used for its effect: the screen is cleared during expansion, before the expanded text can be
// printed. "AB@CLS@CD" therefore clears first and leaves "ABCD" to print, with AB not lost.
Text ClearScreens() {
  DoorClearScreen();
  return Text();
}

// The function runs once for each occurrence expanded, so a macro can act as well as give text.
struct Macro {
  std::string_view keyword;  // upper case, with the closing "@"
  Text (*value)();
};

// In the order in which a keyword is compared.
const Macro kMacros[] = {
    {"USERNAME@", [] { return Text(doorUser.userName); }},
    {"LOCATION@", [] { return Text(doorUser.userLocation); }},
    {"BOARDNAME@", [] { return Text(hostConfig.bbsName); }},
    {"SYSOP@", [] { return Text(hostConfig.sysopName); }},
    {"BBSLOCATION@", [] { return Text(hostConfig.bbsLocation); }},
    {"KITVERSION@", [] { return Text("2.67"); }},
    {"SECLEVELS@", [] { return IntToStr(doorUser.securityLevel); }},
    {"PHONENR@", [] { return Text(doorUser.userPhone); }},
    {"LASTTIME@", [] { return Text(doorUser.lastTime); }},
    {"LASTDATE@", [] { return Text(doorUser.lastDate); }},
    {"LASTCONF@", [] { return IntToStr(doorUser.lastConference); }},
    {"MPOSTED@", [] { return IntToStr(doorUser.messagesPosted); }},
    {"MRECIVED@", [] { return IntToStr(doorUser.messagesReceived); }},
    {"UPS@", [] { return IntToStr(doorUser.uploads); }},
    {"DOWNS@", [] { return IntToStr(doorUser.downloads); }},
    {"RATIO@", [] { return IntToStr(doorUser.ratio); }},
    {"RATIOTYPE@", RatioTypeText},
    {"COMPUTERTYPE@", ComputerTypeText},
    {"TIMEDAY@", [] { return IntToStr(doorUser.timePerDay); }},
    {"TOPUPCPS@", [] { return IntToStr(doorUser.topUploadCps); }},
    {"TOPDOWNCPS@", [] { return IntToStr(doorUser.topDownloadCps); }},
    {"DOWNBDAY@", [] { return IntToStr(doorUser.downloadPerDay); }},
    {"UPK@", [] { return IntToStr(doorUser.uploadTotal); }},
    {"DOWNK@", [] { return IntToStr(doorUser.downloadTotal); }},
    {"CONFNAME@", ConferenceNameText},
    {"CALLS@", [] { return IntToStr(doorUser.totalCalls); }},
    {"TIMELEFT@", [] { return IntToStr(doorUser.minutesLeft); }},
    {"DATE@", [] { return DateText('M'); }},
    {"TIME@", [] { return TimeText('E'); }},
    {"NODENR@", [] { return IntToStr(doorUser.userNode); }},
    {"TOTALSCALLS@", TotalCallsText},
    {"TODAYCALLS@", TodayCallsText},
    {"BAUD@", BaudText},
    {"MOREOFF@", [] { return Text(); }},
    {"MOREON@", [] { return Text(); }},
    {"CLS@", ClearScreens},
};

// The caller's keyword may be in either case. It must match in full, closing "@" included, so one
// collected without its "@" finds nothing and gives null.
const Macro* FindMacro(std::string_view keyword) {
  const Text upper = UpperCase(keyword);
  for (const Macro& macro : kMacros) {
    if (upper.view() == macro.keyword) return &macro;
  }
  return nullptr;
}

// The characters after the "@" at `at`, up to and including the next "@", at most 21 of them.
std::string_view CollectKeyword(std::string_view text, size_t at) {
  // An "@" at the very end of the text is fine: the start then equals the length, and substr gives
  // an empty view.
  std::string_view rest = text.substr(at + 1, kMaxKeywordLength);
  const size_t close = rest.find('@');
  return close == std::string_view::npos ? rest : rest.substr(0, close + 1);
}

// Builds the result in a string of its own, because the callers pass views into the very text they
// then overwrite.
Text Splice(std::string_view before, std::string_view middle, std::string_view after) {
  Text result = before;
  result += middle;
  result += after;
  return result;
}

}  // namespace

// Works in place, left to right. The first "@" that opens no known keyword ends the whole
// expansion: in "a@b @UPS@" the keyword collected is "b @", so the text stays as it is, @UPS@
// included.
void ExpandMacros(PString<255>& text) {
  // Only the first @CLREOL@ is replaced. The table has no such keyword, so the scan below stops at
  // a second one.
  const size_t eol = text.view().find(kClearToEol);
  if (eol != std::string_view::npos) {
    const std::string_view t = text.view();
    text = Splice(t.substr(0, eol), kEraseToEol, t.substr(eol + kClearToEol.size()));
  }

  size_t scan = 0;
  for (;;) {
    const std::string_view t = text.view();
    const size_t at = t.find('@', scan);
    if (at == std::string_view::npos) return;
    const std::string_view keyword = CollectKeyword(t, at);
    const Macro* macro = FindMacro(keyword);
    if (macro == nullptr) return;
    const Text value = macro->value();
    // The 1 is the opening "@", which the keyword does not include. The views in t are stale after
    // this assignment, so each round takes a new one.
    text = Splice(t.substr(0, at), value, t.substr(at + 1 + keyword.size()));
    // Continues behind the inserted value, so an "@" inside a user name, say, is not taken for a
    // macro. With 12 uploads "Hi @UPS@!" becomes "Hi 12!", and the scan goes on at 3 + 2 = 5, the
    // "!".
    scan = at + value.size();
  }
}

/*
 * Builds the two text rows of each status bar page from the caller's record, the time left and the
 * door's title. Carets in the text switch the highlight on and off and take no column on the
 * screen. The widths are fixed because the marks and figures are later redrawn at set columns, so
 * a changed label or width must be matched there.
 */
#include "doorkit/control/status_pages.h"

#include <string_view>

#include "doorkit/control/door_user.h"
#include "doorkit/control/time_left.h"
#include "doorkit/io/door_io.h"

namespace {

constexpr char kHorizontalLine = char(0xC4);
constexpr int32_t kBytesPerMb = 1'000'000;

// A value as it stands in its brackets: highlighted between two carets.
std::string Lit(std::string_view value) {
  std::string text(1, '^');
  text += value;
  text += '^';
  return text;
}
// Padding happens before the carets are added, so they do not count towards the width.
std::string Pad(std::string_view text, uint8_t width) {
  return Lit(PadRight(text, width).view());
}
std::string Num(int32_t value, uint8_t width) {
  return Lit(IntToStr(value, width).view());
}
// A number and a figure in millions, "#/Mb", between one pair of brackets.
std::string CountAndMb(int32_t count, int32_t bytes) {
  // The division drops the remainder: 12 uploads and 34,567,890 bytes give "   12/   34".
  return Num(count, 5) + "/" + Num(bytes / kBytesPerMb, 5);
}

StatusRows CallerPage() {
  const DoorUser& u = doorUser;
  // The empty brackets are filled in when the page is drawn. Without carets, 7 + 30 + 2 + 30 + 8
  // characters come before the Vip mark, which puts it in column 78.
  return {" User [" + Pad(u.userName, 30) + "][" + Pad(u.userLocation, 30) + "]  Vip [ ]",
          " Comment [" + Pad(u.userComment, 45) + "]  Help F5-F8   Chat [ ]"};
}

StatusRows CountersPage() {
  const DoorUser& u = doorUser;
  return {
      " LvL [" + Num(u.securityLevel, 3) + "] UL(#/Mb) [" + CountAndMb(u.uploads, u.uploadTotal) +
          "] Posted  [" + Num(u.messagesPosted, 5) + "] Calls [" + Num(u.totalCalls, 5) + "]",
      " Min [" + Num(TimeLeft(), 3) + "] DL(#/Mb) [" + CountAndMb(u.downloads, u.downloadTotal) +
          "] Recived [" + Num(u.messagesReceived, 5) + "] Kill User [ ]"};
}

StatusRows TransfersPage() {
  const DoorUser& u = doorUser;
  // Eleven characters hold any 32-bit value, sign included, so the columns of both rows stay
  // aligned.
  return {" UL Week [" + Num(u.uploadWeek, 11) + "]      UL Month [" + Num(u.uploadMonth, 11) +
              "]      Byte Cred [" + Num(u.byteCredit, 11) + "]",
          " DL Week [" + Num(u.downloadWeek, 11) + "]      DL Month [" + Num(u.downloadMonth, 11) +
              "]      File Cred [" + Num(u.fileCredit, 11) + "]"};
}

StatusRows DatesPage() {
  const DoorUser& u = doorUser;
  // Dates and times are not padded, so the brackets after them keep their place only when the
  // values have their usual length.
  return {" Baud rate  [" + Num(u.baudRate, 5) + "] Top UL CPS [" + Num(u.topUploadCps, 4) +
              "] Lastdate [" + Lit(u.lastDate) + "] First date [" + Lit(u.firstDate) + "]",
          " Lock rate [" + Num(u.lockedRate, 6) + "] Top DL CPS [" + Num(u.topDownloadCps, 4) +
              "] Lasttime [" + Lit(u.lastTime) + "] Birthdate  [" + Lit(u.birthDate) + "]"};
}

// Pages 5 to 8 in order. Each row has an even number of carets, so the highlight ends as it began
// and does not carry over to the next row.
const StatusRows kHelpPages[] = {
    {" Alt: [^C^]hat    Send [^G^]arbage    [^H^]ang Up    [^Q^]uit Door    Clean [^S^]creen",
     "      [^T^]ype File    [^Z^]end File  [^J^]ump 2 Dos [^L^]ockout"},
    {" Shift: [^\x18^] Inc Time 1 Min    [^\x1A^] Inc Time 5 Min    To Inc Acx 5 [^Page Up^]",
     "        [^\x19^] Dec Time 1 Min    [^\x1B^] Dec Time 5 Min    To Dec Acx 5 [^Page Down^]"},
    {" Shift: [^Insert^] Toggle Vip  User    [^Home^] Will Send Bell To Wpke User Up ;)",
     "        [^Delete^] Toggle Kill User    [^End^]  Toggle 25/43/50 Screen Lines Mode"},
    {" [^F1^]..[^F4^] Information  [^F5^] Help: Alt Keys  [^F6^] Help: Arrow/PgUp/PgDn Keys",
     " [^F7^] Help: Ins/Home/Del/End Keys  [^F9^] About Door  [^F10^] Removes The Bar"},
};

}  // namespace

PString<255> KitCreditLine() {
  PString<255> line(" ");
  line += std::string(2, kHorizontalLine);
  line += "[ ^DELKOR door kit v2.67^ by Brightwater Software ]";
  line += std::string(2, kHorizontalLine);
  return line;
}

StatusRows StatusPageRows(uint8_t page) {
  switch (page) {
    case 1:
      return CallerPage();
    case 2:
      return CountersPage();
    case 3:
      return TransfersPage();
    case 4:
      return DatesPage();
    case 5:
    case 6:
    case 7:
    case 8:
      // Page 5 is entry 0 of the table and page 8 is entry 3.
      return kHelpPages[page - 5];
    default:
      // ShowStatusPage lets only 1 to 9 through, so from there this is page 9; any other number
      // passed directly gives the title page too.
      return {doorState.doorTitle.str(), KitCreditLine().str()};
  }
}

/*
 * Draws the sysop's two-row status bar and keeps its changeable marks and figures up to date.
 * ShowStatusPage writes the rows, lays the marks over their empty brackets and records the page;
 * the update functions compare that record with their own page and redraw one spot or nothing.
 */
#include "doorkit/control/status_bar.h"

#include "doorkit/control/door_user.h"
#include "doorkit/control/time_left.h"
#include "doorkit/io/door_io.h"

namespace {

constexpr uint8_t kRemoveBar = 10;
constexpr char kDiamond = char(0x04);
constexpr uint8_t kLightGreenBlinking = 0x8A, kLightRedBlinking = 0x8C;

struct Mark {
  uint8_t page, column, row, colour;
};
constexpr Mark kVipMark{1, 78, 1, kLightGreenBlinking};
constexpr Mark kChatMark{1, 78, 2, kLightRedBlinking};
constexpr Mark kKillUserMark{2, 62, 2, kLightRedBlinking};

// " LvL [" and " Min [" are both six characters long, so each figure starts in column 7.
constexpr uint8_t kFigureColumn = 7, kLevelRow = 1, kTimeRow = 2, kCountersPage = 2;

// Both conditions are needed, because removing the bar leaves statusPage at the last page drawn.
bool PageShown(uint8_t page) {
  return doorState.statusBarShown && doorState.statusPage == page;
}

// A mark that is off is overwritten with a blank in the bar's own colours, which also removes the
// blinking.
void DrawMark(const Mark& mark, bool on) {
  if (on)
    StatusWrite(mark.colour, doorState.statusBackColour, mark.column, mark.row,
                std::string_view(&kDiamond, 1));
  else
    StatusWrite(doorState.statusTextColour, doorState.statusBackColour, mark.column, mark.row, " ");
}

// The marks of a freshly drawn page: its brackets are empty, so only those that are on.
void DrawPageMarks(uint8_t page) {
  for (auto [mark, on] :
       {std::pair{kVipMark, doorUser.vipUser != 0}, std::pair{kChatMark, doorUser.chatRequest != 0},
        std::pair{kKillUserMark, doorUser.killUser != 0}}) {
    if (mark.page == page && on) DrawMark(mark, true);
  }
}

void UpdateFigure(uint8_t row, int32_t value) {
  if (!PageShown(kCountersPage)) return;
  // Padding to the page's width of 3 wipes old digits: 110 followed by 5 is written as "  5".
  StatusWrite(doorState.statusHighlightColour, doorState.statusBackColour, kFigureColumn, row,
              IntToStr(value, 3));
}

}  // namespace

void ShowStatusPage(uint8_t page) {
  if (page == kRemoveBar) {
    HideStatusLines();
    return;
  }
  // Rejected before anything is drawn, so the current page and its number stay as they are.
  if (page < 1 || page > 9) return;
  const StatusRows rows = StatusPageRows(page);
  ShowStatusLines(rows.row1, rows.row2);
  DrawPageMarks(page);
  doorState.statusPage = page;
}

void UpdateVipMark() {
  if (PageShown(kVipMark.page)) DrawMark(kVipMark, doorUser.vipUser != 0);
}

void UpdateKillUserMark() {
  if (PageShown(kKillUserMark.page)) DrawMark(kKillUserMark, doorUser.killUser != 0);
}

void UpdateLevelFigure() {
  UpdateFigure(kLevelRow, doorUser.securityLevel);
}

void UpdateTimeFigure() {
  UpdateFigure(kTimeRow, TimeLeft());
}

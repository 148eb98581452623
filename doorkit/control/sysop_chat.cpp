#include "doorkit/control/sysop_chat.h"

#include <random>
#include <string>

#include "comm/comport.h"
#include "doorkit/control/host_config.h"
#include "doorkit/io/door_io.h"

namespace {

constexpr uint8_t kBs = 0x08, kCr = 0x0D, kEsc = 0x1B;
constexpr char kCursorBackAndBlank[] = "\x1B[1D ";

std::minstd_rand& Random() {
  static std::minstd_rand generator{static_cast<uint32_t>(CurrentTicks())};
  return generator;
}

int RandomIn(int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(Random());
}

}  // namespace

// A Backspace blanks the character before the cursor and then moves back onto it; an Enter
// starts a new line and is then sent itself, like every other key. The colour and the key go
// out verbatim: what either side types is text.
void SysopChat() {
  DoorShowFile(hostConfig.textFileDir + "CHATSTART", false);
  uint8_t key;
  do {
    key = DoorGetKey();
    if (key == kBs) DoorPrint(kCursorBackAndBlank);
    if (key == kCr) DoorNewLine();
    std::string text(doorState.lastKeyRemote ? hostConfig.callerChatColour.view()
                                             : hostConfig.sysopChatColour.view());
    text += char(key);
    DoorPrintVerbatim(text);
  } while (key != kEsc);
  DoorShowFile(hostConfig.textFileDir + "CHATEND", false);
}

void SendGarbage() {
  for (int n = RandomIn(8, 22); n > 0; --n) DoorPrint(std::string(1, char(RandomIn(33, 254))));
}

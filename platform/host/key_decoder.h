// Turns the bytes a terminal sends for its keys into the keystrokes a PC keyboard BIOS
// delivers: character and scan code as int 16h function 00h gives them, plus the shift
// flags held for the key.
//
// Understood: the sequences of xterm, tmux/screen, the Linux console and rxvt, CSI and SS3
// forms, xterm's "CSI 1;m X" and "CSI n;m ~" modifiers, rxvt's $ ^ @ suffixes and its
// shifted cursor keys, Alt as an ESC prefix, "CSI code;m u", UTF-8 text (to CP437).
// Sequences that are no key (bracketed paste marks, focus reports, unknown CSI) are dropped
// whole. A sequence may arrive split over several reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

struct BiosKey {
  uint8_t ch = 0;
  uint8_t scan = 0;
  uint8_t shiftFlags = 0;  // the bits of 0040:0017 held for this key (Shift, Ctrl, Alt)
  bool operator==(const BiosKey&) const = default;
};

class KeyDecoder {
 public:
  // What the codes of F13-F20 (CSI 25~ to 34~) stand for: rxvt sends them for Shift-F3 to
  // Shift-F10, the Linux console for Shift-F1 to Shift-F8.
  enum class Flavour { kRxvt, kLinux };

  explicit KeyDecoder(Flavour flavour = Flavour::kRxvt) : flavour_(flavour) {}
  // The flavour for a TERM value.
  static Flavour FlavourFor(std::string_view term);

  void Feed(std::string_view bytes);
  // Takes the next keystroke. With bytes that may begin a longer sequence (a lone ESC) it
  // waits for more, unless `noMoreComing` says the time for them has passed: then they are
  // taken as typed (ESC alone is the Escape key).
  bool Next(BiosKey& key, bool noMoreComing);
  // Bytes are held that may still become part of a sequence.
  bool Holding() const { return taken_ < input_.size(); }

 private:
  Flavour flavour_;
  std::string input_;
  size_t taken_ = 0;  // the bytes at the front of input_ already decoded
};

}  // namespace host

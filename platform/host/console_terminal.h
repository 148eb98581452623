// One terminal the sysop's console is drawn on, by way of a descriptor: the controlling
// terminal, or a `delkor-console` attached to the console's socket. It paints the screen as
// diffs, rings the bell and decodes the terminal's keys; it never waits for the terminal.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "platform/host/key_decoder.h"
#include "platform/host/terminal_paint.h"

namespace host {

class ConsoleTerminal {
 public:
  // `term` is the terminal's TERM; the descriptor is non-blocking and stays the caller's.
  ConsoleTerminal(int fd, std::string_view term);

  int Fd() const { return fd_; }
  // The terminal's size, when the descriptor cannot tell it (a socket).
  void SetSize(int rows, int columns) { painter_.SetTerminalSize(rows, columns); }

  // Bytes the terminal sent for its keys, at real time `nowUs`.
  void Feed(std::string_view bytes, int64_t nowUs);
  // Moves the keystrokes decoded so far to `keys`; bytes that may begin a longer sequence
  // (a lone ESC) become a key once nothing has followed them for a short while. `keys` holds
  // at most kTypeAhead: as a full keyboard buffer does, it drops keys beyond that, and the
  // terminal's bell rings.
  static constexpr size_t kTypeAhead = 256;
  void DecodeKeys(std::deque<BiosKey>& keys, int64_t nowUs);
  // The real time at which held bytes become a key by themselves; INT64_MAX: none held.
  int64_t KeyDeadlineUs() const;

  // Turns the terminal's picture into `screen`, unless the terminal has not taken the last
  // one yet: a slow terminal is given one picture of everything that changed meanwhile once
  // it catches up.
  void Show(const ScreenImage& screen);
  void RingBell() { bell_ = true; }
  // Adds what leaves the terminal fit for the shell after us (see TerminalPainter).
  void SayFarewell() { pending_ += painter_.Farewell(); }
  std::string Farewell() const { return painter_.Farewell(); }

  // Bytes for the terminal as they are, from a program that has it meanwhile.
  void Pass(std::string_view bytes) { pending_.append(bytes); }
  // Someone else has drawn on the terminal meanwhile: it is cleared and the next picture is
  // drawn whole.
  void Repaint();

  // Painted and not yet taken.
  bool Sending() const { return !pending_.empty(); }
  // Writes as much as the terminal takes now; false once it is gone.
  bool WritePending();

 private:
  int fd_;
  bool socket_;            // written with send(): a client gone must not raise SIGPIPE
  bool tty_;               // its size is read from the terminal, again after each SIGWINCH
  unsigned sizeSeen_ = 0;  // the window changes counted when the size was last read
  bool sizeKnown_ = false;
  KeyDecoder decoder_;
  TerminalPainter painter_;
  bool cursorShapes_;
  std::string pending_;
  int64_t lastInputUs_ = 0;
  bool bell_ = false;
};

}  // namespace host

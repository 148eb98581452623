// A Hayes modem for tests, at the far end of a line (a socket pair's or a pty's other end).
//
// In command mode it takes lines beginning with AT (and A/, which repeats the last one),
// echoes what it is sent while echo is on (E), answers in words or in numbers (V), dials (D)
// and answers (A) into a call, goes back on line (O), hangs up (H), resets (Z) and keeps its
// S-registers (S12 is the escape guard time in fiftieths of a second). During a call what it
// is sent goes to the far end of the call, which can echo it back; "+++" with a guard time of
// quiet before and after it returns the modem to command mode with OK.
//
// It is served from the virtual PC's idle point and times what it hears on the machine's
// clock, so guard times hold on a virtual clock too.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "platform/pc/machine.h"

namespace test_modem {

class ScriptedModem : public pc::IdleSource {
 public:
  // Serves fd and closes it when destroyed.
  explicit ScriptedModem(int fd);
  ~ScriptedModem() override;
  ScriptedModem(const ScriptedModem&) = delete;
  ScriptedModem& operator=(const ScriptedModem&) = delete;

  // What the modem says for a command it carries out itself.
  std::string connectText = "CONNECT 14400/V42BIS";
  int connectCode = 10;
  // The far end of a call sends back everything it receives.
  bool remoteEcho = false;
  // A dead modem: it takes everything and says nothing, not even the echo.
  bool silent = false;

  // The next command line is not carried out: the modem answers it with this text, or with
  // the number while its answers are numeric.
  void AnswerNext(std::string verbal, int code);
  // The next command line is answered with exactly these bytes.
  void AnswerNextRaw(std::string bytes);
  // A call is up and the modem is on line, as after answering a caller.
  void StartCall();

  bool echo() const { return echo_; }
  bool verbal() const { return verbal_; }
  bool callUp() const { return callUp_; }
  bool onLine() const { return onLine_; }
  uint8_t SRegister(int n) const { return s_[n]; }

  // Every byte the modem was sent, with the machine's local time it came at.
  struct Heard {
    char c;
    int64_t us;
  };
  std::vector<Heard> heard;
  // The command lines it took, as sent (without the CR).
  std::vector<std::string> commands;
  // What went to the far end of the call.
  std::string remoteGot;

  // pc::IdleSource
  void PreparePoll(std::vector<pollfd>& fds, int64_t& timeoutUs) override;
  void Service(std::span<const pollfd> fds) override;

 private:
  struct Answer {
    std::string verbal;
    int code = -1;
    bool raw = false;
  };

  void Take(char c, int64_t nowUs);
  void TakeData(char c, int64_t nowUs);
  void TakeCommandChar(char c);
  void CheckEscape(int64_t nowUs);
  int64_t GuardUs() const { return int64_t(s_[12]) * 20'000; }
  void CarryOut(const std::string& line);
  // Carries out the commands after AT; the result code, or -1 when a call answered.
  int Execute(const std::string& commands);
  void Result(int code);
  void Say(const Answer& answer);
  void Send(const std::string& bytes);
  void Reset();

  int fd_;
  bool echo_ = true, verbal_ = true;
  bool callUp_ = false, onLine_ = false;
  uint8_t s_[13] = {};
  std::string line_;
  std::string lastLine_;
  std::deque<Answer> scripted_;
  // The escape: the '+' characters heard in a row on line, the time of the last of them and
  // of the last character before them.
  int pluses_ = 0;
  int64_t lastPlusUs_ = 0;
  int64_t lastDataUs_ = 0;
};

}  // namespace test_modem

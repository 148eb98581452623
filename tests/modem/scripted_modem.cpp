#include "tests/modem/scripted_modem.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace test_modem {

namespace {

constexpr int kOk = 0, kConnect = 1, kNoCarrier = 3, kError = 4;
const char* const kWords[] = {"OK", "CONNECT", "RING", "NO CARRIER", "ERROR"};
constexpr uint8_t kSRegisterDefaults[13] = {0, 0, 43, 13, 10, 8, 2, 30, 2, 6, 7, 70, 50};

int64_t Now() {
  return pc::M().Time().LocalUs();
}

bool StartsWithAt(const std::string& line) {
  return line.size() >= 2 && std::toupper(uint8_t(line[0])) == 'A' &&
         std::toupper(uint8_t(line[1])) == 'T';
}

// The number at text[at], moving at past it; 0 without digits.
int Number(const std::string& text, size_t& at) {
  int n = 0;
  while (at < text.size() && std::isdigit(uint8_t(text[at]))) n = n * 10 + (text[at++] - '0');
  return n;
}

}  // namespace

ScriptedModem::ScriptedModem(int fd) : fd_(fd) {
  Reset();
}

ScriptedModem::~ScriptedModem() {
  if (fd_ >= 0) close(fd_);
}

void ScriptedModem::AnswerNext(std::string verbal, int code) {
  scripted_.push_back({std::move(verbal), code, false});
}

void ScriptedModem::AnswerNextRaw(std::string bytes) {
  scripted_.push_back({std::move(bytes), -1, true});
}

void ScriptedModem::StartCall() {
  callUp_ = onLine_ = true;
  pluses_ = 0;
  lastDataUs_ = Now();
}

void ScriptedModem::PreparePoll(std::vector<pollfd>& fds, int64_t& timeoutUs) {
  if (fd_ < 0) return;
  fds.push_back({fd_, POLLIN, 0});
  if (pluses_ == 3) {  // wake when the guard time after the escape has passed
    const double rate = pc::M().Time().Rate();
    const int64_t left = lastPlusUs_ + GuardUs() - Now();
    timeoutUs = std::min(timeoutUs, std::max<int64_t>(0, int64_t(double(left) / rate)));
  }
}

void ScriptedModem::Service(std::span<const pollfd> fds) {
  if (!fds.empty() && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
    char buf[512];
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n > 0) {
      const int64_t now = Now();
      for (ssize_t i = 0; i < n; ++i) Take(buf[i], now);
    } else if (n == 0 || errno != EAGAIN) {  // the line is gone, and the call with it
      close(fd_);
      fd_ = -1;
      callUp_ = onLine_ = false;
    }
  }
  CheckEscape(Now());
}

void ScriptedModem::Take(char c, int64_t nowUs) {
  heard.push_back({c, nowUs});
  if (onLine_)
    TakeData(c, nowUs);
  else
    TakeCommandChar(c);
}

// On line, "+++" counts as the escape when quiet came before it and its characters follow
// each other within the guard time; the quiet after it is waited for by CheckEscape.
void ScriptedModem::TakeData(char c, int64_t nowUs) {
  const bool plusInTime =
      pluses_ == 0 ? nowUs - lastDataUs_ >= GuardUs() : nowUs - lastPlusUs_ < GuardUs();
  if (c == '+' && pluses_ < 3 && plusInTime) {
    ++pluses_;
    lastPlusUs_ = nowUs;
  } else {
    pluses_ = 0;
    lastDataUs_ = nowUs;
  }
  remoteGot += c;
  if (remoteEcho) Send(std::string(1, c));
}

void ScriptedModem::CheckEscape(int64_t nowUs) {
  if (pluses_ != 3 || nowUs - lastPlusUs_ < GuardUs()) return;
  pluses_ = 0;
  onLine_ = false;
  Result(kOk);
}

void ScriptedModem::TakeCommandChar(char c) {
  if (echo_ && !silent) Send(std::string(1, c));
  if (c == '\n') return;
  if (c == '\r') {
    const std::string line = line_;
    line_.clear();
    CarryOut(line);
    return;
  }
  if (c == '\b') {
    if (!line_.empty()) line_.pop_back();
    return;
  }
  if (c == '/' && line_.size() == 1 && std::toupper(uint8_t(line_[0])) == 'A') {
    line_.clear();
    CarryOut(lastLine_);  // A/ repeats the last command line at once
    return;
  }
  line_ += c;
}

void ScriptedModem::CarryOut(const std::string& line) {
  if (!StartsWithAt(line)) return;  // not a command: no answer
  commands.push_back(line);
  lastLine_ = line;
  if (!scripted_.empty()) {
    const Answer answer = scripted_.front();
    scripted_.pop_front();
    Say(answer);
    return;
  }
  Result(Execute(line.substr(2)));
}

int ScriptedModem::Execute(const std::string& text) {
  int result = kOk;
  for (size_t at = 0; at < text.size();) {
    const char command = char(std::toupper(uint8_t(text[at++])));
    switch (command) {
      case ' ':
        break;
      case 'E':
        echo_ = Number(text, at) != 0;
        break;
      case 'V':
        verbal_ = Number(text, at) != 0;
        break;
      case 'H':
        Number(text, at);
        if (callUp_) result = kNoCarrier;
        callUp_ = onLine_ = false;
        break;
      case 'Z':
        Reset();
        break;
      case 'D':
      case 'A':
        StartCall();
        return kConnect;
      case 'O':
        if (!callUp_) return kNoCarrier;
        onLine_ = true;
        lastDataUs_ = Now();
        return kConnect;
      case 'S': {
        const int n = Number(text, at);
        if (at >= text.size() || text[at] != '=' || n > 12) return kError;
        ++at;
        s_[n] = uint8_t(Number(text, at));
        break;
      }
      case '&':
        if (at < text.size()) ++at;
        Number(text, at);
        break;
      case 'C':
      case 'F':
      case 'L':
      case 'M':
      case 'P':
      case 'Q':
      case 'T':
      case 'X':
        Number(text, at);
        break;
      default:
        return kError;
    }
  }
  return result;
}

void ScriptedModem::Result(int code) {
  if (code == kConnect) return Say({connectText, connectCode, false});
  Say({kWords[code], code, false});
}

void ScriptedModem::Say(const Answer& answer) {
  if (silent) return;
  if (answer.raw)
    Send(answer.verbal);
  else if (verbal_)
    Send("\r\n" + answer.verbal + "\r\n");
  else
    Send(std::to_string(answer.code) + "\r");
}

void ScriptedModem::Send(const std::string& bytes) {
  if (fd_ < 0) return;
  ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  if (n < 0 && errno == ENOTSOCK) n = write(fd_, bytes.data(), bytes.size());
}

void ScriptedModem::Reset() {
  echo_ = verbal_ = true;
  std::copy(std::begin(kSRegisterDefaults), std::end(kSRegisterDefaults), s_);
}

}  // namespace test_modem

// The drop files of today's BBS hosts, DOOR32.SYS, DOOR.SYS (52 lines) and DORINFO<n>.DEF,
// read into one description of the call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class DropFormat { kDoor32, kDoorSys, kDorinfo };

// How the caller reaches the door, as the drop file tells it.
enum class CallLine { kLocal, kSocket, kSerial };

// The call as the host wrote it; texts are the host's bytes, in UTF-8 or code page 437.
struct DropCall {
  CallLine line = CallLine::kLocal;
  int socket = -1;  // the socket handle the host handed over, for kSocket
  int32_t baudRate = 0;
  int32_t lockedRate = 0;
  std::optional<uint32_t> node;  // none in a DORINFO<n>.DEF, whose n is no node number
  std::string userName;
  std::string userLocation;
  std::string userPhone;
  uint16_t securityLevel = 0;
  int16_t minutesLeft = 0;
  bool ansi = false;
  uint16_t screenLines = 0;
  uint16_t totalCalls = 0;
  uint16_t uploads = 0;
  uint16_t downloads = 0;
  uint16_t messagesPosted = 0;
  std::string lastDate;
  std::string lastTime;
  std::string birthDate;
  std::string userComment;
  std::string bbsName;
  std::string sysopName;
};

// What is wrong with a drop file: the line (counted from 1) and why.
struct DropError {
  size_t line = 0;
  std::string message;
};

// The format by its --format name; none for an unknown name.
std::optional<DropFormat> FormatByName(std::string_view name);
// The format a file's name stands for (DOOR32.SYS, DOOR.SYS, DORINFO<n>.DEF, without regard
// to case); none when the name is none of them.
std::optional<DropFormat> FormatOfFileName(std::string_view path);

// The drop file at `path`; when there is none, the file of the same directory whose name
// matches without regard to case, as DOS would find it (hosts on Linux write door32.sys or
// Door.Sys); `path` itself when there is neither.
std::string FindDropFile(const std::string& path);

// Reads the drop file's text. On a missing line or a value of the wrong form, returns false
// with `error` saying which line and why.
bool ParseDropFile(DropFormat format, std::string_view text, DropCall& call, DropError& error);

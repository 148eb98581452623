// Shareable text files: a text-file record bound to a name together with a DOS sharing mode,
// so that door nodes reading the same configuration and display files neither block nor
// are blocked by each other. The record carries the driver's operations (open, transfer,
// flush, close); the line-oriented text operations below call through them.
//
// Every operation returns the I/O result: 0, a DOS error code (2 file not found, 5 access
// denied, 32 sharing violation, ...) or a run-time library I/O error (101 disk write error,
// 102 file not assigned, 104 file not open for input, 105 file not open for output).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pstring.h"

enum class TextMode : uint8_t { kUnbound, kClosed, kInput, kOutput, kAppend };

struct ShareTextFile;
using TextOperation = uint16_t (*)(ShareTextFile& file);

struct ShareTextFile {
  static constexpr uint16_t kBufferSize = 128;
  static constexpr size_t kNameRoom = 79;

  uint16_t handle = 0xFFFF;  // DOS handle; FFFFh while none
  TextMode mode = TextMode::kUnbound;
  uint16_t bufferSize = 0;
  uint16_t bufferPos = 0;  // next character to read, or characters waiting to be written
  uint16_t bufferEnd = 0;  // valid characters read into the buffer
  char buffer[kBufferSize] = {};
  TextOperation open = nullptr;
  TextOperation transfer = nullptr;  // read or write the buffer
  TextOperation flush = nullptr;
  TextOperation close = nullptr;
  uint16_t openMode = 0;          // the DOS open-mode byte computed at open time
  char name[kNameRoom + 1] = {};  // ASCIIZ
};

constexpr uint16_t kDiskWriteError = 101, kFileNotAssigned = 102, kFileNotOpenForInput = 104,
                   kFileNotOpenForOutput = 105;

// Sets the default open mode (dos::FileMode) to read/write with the sharing mode that lets
// others read and/or write: 42h, 22h, 32h or 12h.
void ShareMode(bool othersMayRead, bool othersMayWrite);
// ShareMode, then binds the record (closed, buffer of 128, the driver's open) to the first 79
// characters of name. Does not touch the disk.
void ShareAssign(ShareTextFile& file, std::string_view name, bool othersMayRead,
                 bool othersMayWrite);
// 1 closed, 2 input, 3 output, 4 append, 0 anything else.
uint8_t TextFileState(const ShareTextFile& file);

// Opening: for reading, for writing (the file is created or emptied) and for appending (the
// file is created when missing). An open record is closed first. A failed open leaves the
// record closed and bound.
uint16_t TextReset(ShareTextFile& file);
uint16_t TextRewrite(ShareTextFile& file);
uint16_t TextAppend(ShareTextFile& file);
// Flushes what waits to be written and closes the handle.
uint16_t TextClose(ShareTextFile& file);

// Reading. A line ends at CR LF, CR or LF; Ctrl-Z ends the file. A line longer than 255
// characters is cut and the rest of it skipped.
uint16_t TextReadLn(ShareTextFile& file, PString<255>& line);
// One character; Ctrl-Z at the end of the file.
uint16_t TextReadChar(ShareTextFile& file, char& c);
// No character is left before the end of the file (or a Ctrl-Z).
bool TextEof(ShareTextFile& file);
// The next character ends a line, or the file has ended.
bool TextEoln(ShareTextFile& file);

// Writing; each call hands its text to the file at once.
uint16_t TextWrite(ShareTextFile& file, std::string_view text);
uint16_t TextWriteLn(ShareTextFile& file, std::string_view text);

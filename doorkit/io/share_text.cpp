/*
 * Buffers text between callers and a DOS handle, using one 128-character buffer per record for
 * either reading or writing. ShareAssign must come first, as it installs the open operation; a
 * successful open then installs the transfer, flush and close operations that suit the direction,
 * and the text functions call through those. The sharing mode is kept in the global dos::FileMode
 * rather than in the record and is read at open time, so the last ShareMode or ShareAssign before
 * an open decides it.
 */
#include "doorkit/io/share_text.h"

#include <algorithm>
#include <cstring>

#include "platform/dos/files.h"

namespace {

constexpr char kCr = '\r', kLf = '\n', kCtrlZ = 0x1A;
constexpr uint16_t kFileNotOpen = 103;

// The driver's operations, which the record carries once it is open.

uint16_t DriverRead(ShareTextFile& file) {
  uint16_t done = 0;
  uint16_t error = dos::Read(file.handle, file.buffer, file.bufferSize, done);
  file.bufferPos = 0;
  // An empty buffer is how PeekChar recognises the end of the file, so a failed read ends the text
  // too, with the error code telling the two apart.
  file.bufferEnd = error ? 0 : done;
  return error;
}

// A short write (a full disk) is reported as a disk write error; the buffer is emptied
// either way, so its characters are never written twice or out of order.
uint16_t DriverWrite(ShareTextFile& file) {
  uint16_t count = file.bufferPos, done = 0;
  file.bufferPos = 0;
  // Nothing waits when Put has just written a buffer that the text filled exactly. DOS takes a
  // write of zero bytes as an order to cut the file at the current position, so none is issued.
  if (count == 0) return 0;
  uint16_t error = dos::Write(file.handle, file.buffer, count, done);
  if (error) return error;
  return done < count ? kDiskWriteError : 0;
}

uint16_t DriverClose(ShareTextFile& file) {
  uint16_t error = dos::Close(file.handle);
  if (error) return error;
  file.handle = 0xFFFF;
  file.mode = TextMode::kClosed;
  return 0;
}

std::string_view NameOf(const ShareTextFile& file) {
  return file.name;
}

uint16_t OpenHandle(ShareTextFile& file) {
  return dos::Open(NameOf(file), uint8_t(file.openMode), file.handle);
}

// Creates (or empties) the file, then opens it again so that the handle in use carries the
// sharing mode, which DOS's create does not take.
uint16_t CreateAndOpen(ShareTextFile& file) {
  dos::Handle created;
  if (uint16_t error = dos::Create(NameOf(file), 0, created)) return error;
  dos::Close(created);
  return OpenHandle(file);
}

uint16_t SeekToEnd(ShareTextFile& file) {
  uint32_t position;
  uint16_t error = dos::Seek(file.handle, 0, dos::kSeekEnd, position);
  // DriverOpen marks the record closed after this error, and TextClose then refuses it, so the
  // handle has to be released here.
  if (error) {
    dos::Close(file.handle);
    file.handle = 0xFFFF;
  }
  file.bufferPos = file.bufferEnd = 0;
  return error;
}

uint16_t DriverOpen(ShareTextFile& file) {
  uint8_t access = file.mode == TextMode::kInput    ? dos::kAccessRead
                   : file.mode == TextMode::kOutput ? dos::kAccessWrite
                                                    : dos::kAccessReadWrite;
  // The mask keeps the sharing bits and drops the default access bits: with dos::FileMode at 42h,
  // opening for reading gives 40h and for writing 41h.
  file.openMode = uint16_t((dos::FileMode & 0xF8) + access);
  uint16_t error;
  if (file.mode == TextMode::kInput) {
    error = OpenHandle(file);
  } else if (file.mode == TextMode::kOutput) {
    error = CreateAndOpen(file);
  } else {
    error = OpenHandle(file);
    if (error) error = CreateAndOpen(file);
    if (!error) error = SeekToEnd(file);
  }
  if (error) {
    file.mode = TextMode::kClosed;
    return error;
  }
  if (file.mode == TextMode::kInput) {
    file.transfer = DriverRead;
    file.flush = nullptr;
  } else {
    file.transfer = DriverWrite;
    file.flush = DriverWrite;
    // kAppend lasts only while the file is being opened. From here on an appended file is an
    // output file, which is what IsOpen and PutAndFlush test for, and TextFileState reports 3 for
    // it.
    file.mode = TextMode::kOutput;
  }
  file.close = DriverClose;
  return 0;
}

// The text layer over the record's operations.

bool IsOpen(const ShareTextFile& file) {
  return file.mode == TextMode::kInput || file.mode == TextMode::kOutput;
}

uint16_t OpenAs(ShareTextFile& file, TextMode mode) {
  if (!file.open) return kFileNotAssigned;
  // Closing comes before the buffer is reset, because it writes out characters still waiting
  // there.
  if (IsOpen(file)) TextClose(file);
  file.mode = mode;
  file.bufferPos = file.bufferEnd = 0;
  return file.open(file);
}

// The next character without taking it; false at the end of the file.
bool PeekChar(ShareTextFile& file, char& c, uint16_t& error) {
  if (file.bufferPos >= file.bufferEnd) {
    error = file.transfer(file);
    if (file.bufferEnd == 0) return false;
  }
  c = file.buffer[file.bufferPos];
  return true;
}

// Writing as soon as the buffer fills leaves room for the next character: 300 characters put into
// an empty buffer cause two writes of 128 and leave 44 waiting. The first error is kept while the
// remaining text still goes through.
uint16_t Put(ShareTextFile& file, std::string_view text) {
  uint16_t error = 0;
  for (char c : text) {
    file.buffer[file.bufferPos++] = c;
    if (file.bufferPos == file.bufferSize) {
      uint16_t e = file.transfer(file);
      if (!error) error = e;
    }
  }
  return error;
}

uint16_t PutAndFlush(ShareTextFile& file, std::string_view text, bool lineEnd) {
  if (file.mode != TextMode::kOutput) return kFileNotOpenForOutput;
  uint16_t error = Put(file, text);
  if (lineEnd) {
    uint16_t e = Put(file, "\r\n");
    if (!error) error = e;
  }
  if (file.flush) {
    uint16_t e = file.flush(file);
    if (!error) error = e;
  }
  return error;
}

}  // namespace

void ShareMode(bool othersMayRead, bool othersMayWrite) {
  uint8_t sharing = othersMayRead && othersMayWrite ? dos::kDenyNone
                    : othersMayRead                 ? dos::kDenyWrite
                    : othersMayWrite                ? dos::kDenyRead
                                                    : dos::kDenyAll;
  dos::FileMode = uint8_t(dos::kAccessReadWrite + sharing);
}

// The record must not be open, because its handle is overwritten without being closed.
void ShareAssign(ShareTextFile& file, std::string_view name, bool othersMayRead,
                 bool othersMayWrite) {
  ShareMode(othersMayRead, othersMayWrite);
  file.handle = 0xFFFF;
  file.mode = TextMode::kClosed;
  file.bufferSize = ShareTextFile::kBufferSize;
  file.bufferPos = file.bufferEnd = 0;
  file.open = DriverOpen;
  file.transfer = file.flush = file.close = nullptr;
  size_t n = std::min(name.size(), ShareTextFile::kNameRoom);
  std::memcpy(file.name, name.data(), n);
  file.name[n] = '\0';
}

uint8_t TextFileState(const ShareTextFile& file) {
  switch (file.mode) {
    case TextMode::kClosed:
      return 1;
    case TextMode::kInput:
      return 2;
    case TextMode::kOutput:
      return 3;
    case TextMode::kAppend:
      return 4;
    default:
      return 0;
  }
}

uint16_t TextReset(ShareTextFile& file) {
  return OpenAs(file, TextMode::kInput);
}
uint16_t TextRewrite(ShareTextFile& file) {
  return OpenAs(file, TextMode::kOutput);
}
uint16_t TextAppend(ShareTextFile& file) {
  return OpenAs(file, TextMode::kAppend);
}

uint16_t TextClose(ShareTextFile& file) {
  if (!IsOpen(file)) return kFileNotOpen;
  // On an input record transfer would read, so only output is written out. The handle is closed
  // even when that write fails, and the write's error takes precedence.
  uint16_t error = file.mode == TextMode::kOutput ? file.transfer(file) : 0;
  uint16_t closeError = file.close(file);
  return error ? error : closeError;
}

uint16_t TextReadLn(ShareTextFile& file, PString<255>& line) {
  line.clear();
  if (file.mode != TextMode::kInput) return kFileNotOpenForInput;
  uint16_t error = 0;
  char c;
  // Ctrl-Z is not taken, so later reads stop at it again. At the end of the file the result is an
  // empty line and 0, which only TextEof distinguishes from a blank line.
  while (PeekChar(file, c, error) && c != kCtrlZ) {
    ++file.bufferPos;
    if (c == kLf) break;
    if (c == kCr) {
      // Peeking refills the buffer if CR was its last character, so a CR LF split between two
      // reads still counts as one line end.
      if (PeekChar(file, c, error) && c == kLf) ++file.bufferPos;
      break;
    }
    line += c;
  }
  return error;
}

uint16_t TextReadChar(ShareTextFile& file, char& c) {
  if (file.mode != TextMode::kInput) return kFileNotOpenForInput;
  uint16_t error = 0;
  if (!PeekChar(file, c, error)) {
    c = kCtrlZ;
    return error;
  }
  if (c != kCtrlZ) ++file.bufferPos;
  return 0;
}

// May read from the disk to find out. A read error counts as the end and its code is dropped, and
// a record not open for input is at its end, so a loop on TextEof stops.
bool TextEof(ShareTextFile& file) {
  if (file.mode != TextMode::kInput) return true;
  uint16_t error = 0;
  char c;
  return !PeekChar(file, c, error) || c == kCtrlZ;
}

bool TextEoln(ShareTextFile& file) {
  if (file.mode != TextMode::kInput) return true;
  uint16_t error = 0;
  char c;
  return !PeekChar(file, c, error) || c == kCtrlZ || c == kCr || c == kLf;
}

uint16_t TextWrite(ShareTextFile& file, std::string_view text) {
  return PutAndFlush(file, text, false);
}

uint16_t TextWriteLn(ShareTextFile& file, std::string_view text) {
  return PutAndFlush(file, text, true);
}

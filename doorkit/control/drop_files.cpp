// Reading and writing back the host's files through the DOS file services.
#include "doorkit/control/drop_files.h"

#include <cstring>
#include <string>
#include <string_view>

#include "doorkit/control/date_texts.h"
#include "doorkit/control/time_left.h"
#include "doorkit/io/door_io.h"
#include "platform/boot/diagnostics.h"
#include "platform/dos/errors.h"
#include "platform/dos/files.h"
#include "platform/pc/crt.h"

DoorUser doorUser;
HostConfig hostConfig;
ConferenceRecord conferenceRecord;
uint16_t (*hostFileOpen)(std::string_view name, uint8_t mode, dos::Handle& handle) = dos::Open;

namespace {

constexpr std::string_view kUserFileStem = "PCEDOOR.DA";
constexpr std::string_view kHostConfigStem = "EXPRESS.CF";
constexpr std::string_view kConferenceFile = "CONFER.CFG";
constexpr std::string_view kBbsDatFile = "BBS.DAT";
constexpr std::string_view kNoDir = "NODIR";
constexpr std::string_view kMessageBaseDir = "MSGBASE\\";
constexpr uint8_t kHighestConference = 200;

std::string HostFile(std::string_view name) {
  return doorState.hostDir + name;
}

std::string NodeFile(std::string_view stem) {
  return HostFile(stem) + IntToStr(doorState.nodeNumber).str();
}

// Sets the sharing mode, then opens in read/write access, at once again while another node
// holds the file, kHostFileAttempts times in all. Reading lets others read; writing back
// shuts everybody out. The DOS error of the last attempt.
uint16_t OpenHostFile(const std::string& name, bool othersMayRead, dos::Handle& handle) {
  ShareMode(othersMayRead, false);
  uint16_t error = dos::kOk;
  for (int attempt = 0; attempt < kHostFileAttempts; ++attempt) {
    error = hostFileOpen(name, dos::FileMode, handle);
    if (error == dos::kOk) break;
  }
  return error;
}

// Reads record `index` whole into `record`, which stays as it was when the file holds less.
bool ReadRecord(const std::string& name, uint32_t index, void* record, uint16_t size) {
  dos::Handle handle = 0;
  if (OpenHostFile(name, true, handle) != dos::kOk) return false;
  std::string buffer(size, '\0');
  uint32_t position = 0;
  uint16_t done = 0;
  const bool whole =
      dos::Seek(handle, int32_t(index * size), dos::kSeekStart, position) == dos::kOk &&
      dos::Read(handle, buffer.data(), size, done) == dos::kOk && done == size;
  dos::Close(handle);
  if (whole) std::memcpy(record, buffer.data(), size);
  return whole;
}

bool ReadDropFile(const std::string& name, void* record, uint16_t size) {
  return FileExists(name) && ReadRecord(name, 0, record, size);
}

// The host gets the drop file back as it was: the sysop learns that what the door changed
// (the caller's minutes among it) was not saved, on the local screen and as the other notices
// of the end reach him.
void SayNotWrittenBack(const std::string& name, const std::string& why) {
  const std::string text = name + " not written back: " + why + "\r\n";
  pc::crt::WriteText(text);
  host::SysopNotice(text);
}

// Pre: the file was read at start-up.
void WriteBackDropFile(const std::string& name, const void* record, uint16_t size,
                       bool updateMinutes) {
  dos::Handle handle = 0;
  const uint16_t opened = OpenHostFile(name, false, handle);
  if (updateMinutes && doorState.timeCheck) doorUser.minutesLeft = TimeLeft();
  if (opened != dos::kOk) {
    SayNotWrittenBack(name, "DOS error " + std::to_string(opened) + " opening it");
    return;
  }
  // The record replaces the start of the file in one step, so a door killed meanwhile leaves
  // the old record or the new one; whatever the host keeps after it stays, and a full disk
  // leaves the old file whole.
  uint16_t done = 0;
  const uint16_t error = dos::ReplaceContent(handle, record, size, true, done);
  dos::Close(handle);
  if (error != dos::kOk) {
    SayNotWrittenBack(name, "DOS error " + std::to_string(error));
  } else if (done < size) {
    SayNotWrittenBack(name, "the disk is full");
  }
}

}  // namespace

void ReadUserFile() {
  if (!ReadDropFile(NodeFile(kUserFileStem), &doorUser, sizeof doorUser)) return;
  doorState.ansi = doorUser.userAnsi != 0;
  doorState.localMode = doorUser.userLocal != 0;
  timeLimit = doorUser.minutesLeft;
  doorState.timeCheck = true;
  const pc::LocalTime now = ClockNow();
  startHour = uint16_t(now.hour);
  startMinute = uint16_t(now.minute);
  doorState.userFileLoaded = true;
}

void ReadHostConfig() {
  if (ReadDropFile(NodeFile(kHostConfigStem), &hostConfig, sizeof hostConfig)) {
    doorState.hostConfigLoaded = true;
  }
}

void WriteBackDropFiles() {
  if (doorState.userFileLoaded) {
    WriteBackDropFile(NodeFile(kUserFileStem), &doorUser, sizeof doorUser, true);
  }
  if (doorState.hostConfigLoaded) {
    WriteBackDropFile(NodeFile(kHostConfigStem), &hostConfig, sizeof hostConfig, false);
  }
}

void LookupConference(uint8_t number) {
  if (number > kHighestConference) return;
  const uint32_t index = number > 1 ? number - 1u : 0u;
  // A table without this conference is treated like one that cannot be opened.
  if (!ReadRecord(HostFile(kConferenceFile), index, &conferenceRecord, sizeof conferenceRecord)) {
    doorState.msgBaseDir = kNoDir;
    return;
  }
  if (!conferenceRecord.directory.empty() && conferenceRecord.hasMessageBase != 0) {
    doorState.msgBaseDir.assign(conferenceRecord.directory + kMessageBaseDir);
  } else {
    doorState.msgBaseDir = kNoDir;
  }
}

bool ReadBbsDat(BbsDatRecord& record) {
  return ReadRecord(HostFile(kBbsDatFile), 0, &record, sizeof record);
}

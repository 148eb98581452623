// The host's files in hostDir: the node's two drop files, read at start-up and written back
// at the end, and the shared BBS.DAT and CONFER.CFG, read for macros.
#pragma once

#include <cstdint>
#include <string_view>

#include "doorkit/control/bbs_files.h"
#include "doorkit/control/door_user.h"
#include "doorkit/control/host_config.h"
#include "platform/dos/files.h"

// Attempts at opening a host file while another node holds it; no pause between them.
constexpr int kHostFileAttempts = 21;
// The DOS open each attempt goes through (dos::Open; tests count the attempts with their own).
extern uint16_t (*hostFileOpen)(std::string_view name, uint8_t mode, dos::Handle& handle);

// Reads PCEDOOR.DA<node> into doorUser and takes the caller's settings from it: ansi,
// localMode, the time limit and the start time. A missing or unreadable file, or one shorter
// than a record, leaves userFileLoaded false and doorUser zero-filled.
void ReadUserFile();
// Reads EXPRESS.CF<node> into hostConfig; sets hostConfigLoaded on success.
void ReadHostConfig();
// Writes back each drop file that was read, with minutesLeft from the time left when
// timeCheck is set. Each record reaches its file whole or not at all, even when the door is
// killed meanwhile; a file that cannot be opened or written keeps its old content.
void WriteBackDropFiles();

// The conference record of the last successful lookup; empty at start.
extern ConferenceRecord conferenceRecord;
// Reads conference `number` (0 and 1 both the first) of CONFER.CFG into conferenceRecord
// and sets msgBaseDir from it ("NODIR" without a message base or when the file cannot be
// opened). Numbers above 200 change nothing.
void LookupConference(uint8_t number);

// Reads the first record of BBS.DAT; false when it cannot be opened or is shorter.
bool ReadBbsDat(BbsDatRecord& record);

// A node directory of the launcher's own: the kit's host files for one call, as node 0, and
// the door's own files reachable there by their names.
#pragma once

#include <string>

#include "doorkit/control/door_user.h"
#include "doorkit/control/host_config.h"
#include "tools/delkor-launch/drop_file.h"

// The caller's record for the call: every field the drop file gives, texts in code page 437
// cut to their slots, the line on COM1, remote unless `local`; the rest as a new record has it.
DoorUser UserRecordFor(const DropCall& call, bool local);
// The host configuration: the BBS's and the sysop's name; the rest as a new record has it.
HostConfig HostConfigFor(const DropCall& call);

// Makes `nodeDir` (and the directories above it) when it is not there.
bool MakeNodeDirectory(const std::string& nodeDir, std::string& error);
// Writes PCEDOOR.DA0 and EXPRESS.CF0 into the node directory, each whole or not at all.
bool WriteHostFiles(const std::string& nodeDir, const DoorUser& user, const HostConfig& config,
                    std::string& error);
// Replaces the links the node directory has with a link to every entry of `doorDir`, except
// the kit's node files, the report the door writes (`report`, compared without regard to
// case), the directory that holds the node directory, and names the node directory keeps as
// files of its own.
bool LinkDoorFiles(const std::string& doorDir, const std::string& nodeDir,
                   const std::string& report, std::string& error);

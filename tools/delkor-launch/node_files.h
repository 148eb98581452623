// A node directory of the launcher's own: the kit's host files for one call, the door's own
// files reachable there by their names, and a lock that makes it one live door's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doorkit/control/door_user.h"
#include "doorkit/control/host_config.h"
#include "tools/delkor-launch/drop_file.h"

// The caller's record for the call: every field the drop file gives, texts in code page 437
// cut to their slots, the line on COM1, remote unless `local`; the rest as a new record has it.
// Pre: the call's node is known.
DoorUser UserRecordFor(const DropCall& call, bool local);
// The host configuration: the BBS's and the sysop's name; the rest as a new record has it.
HostConfig HostConfigFor(const DropCall& call);

// The kit's node for the host's: nodes 0 to 9 are their own, as the kit's -N switch and the
// names PCEDOOR.DA<n> and EXPRESS.CF<n> take one digit; a higher node runs as the kit's 0.
uint8_t KitNode(uint32_t hostNode);

// Makes `nodeDir` (and the directories above it) when it is not there.
bool MakeNodeDirectory(const std::string& nodeDir, std::string& error);
// Takes the node directory for this launch: an exclusive lock on the directory, held on a
// descriptor the door inherits, so it lasts as long as the door lives (the launcher killed
// or not). False with `error` when it could not be opened; `busy` when another door has it.
bool LockNodeDirectory(const std::string& nodeDir, bool& busy, std::string& error);
// Writes PCEDOOR.DA<n> and EXPRESS.CF<n> for the kit's node n into the node directory, each
// whole or not at all.
bool WriteHostFiles(const std::string& nodeDir, uint8_t kitNode, const DoorUser& user,
                    const HostConfig& config, std::string& error);
// Replaces the links the node directory has with a link to every regular file of `doorDir`
// (a link to one included), except the kit's node files, the names in `skipNames` (compared
// without regard to case), the files in `skipFiles` (by any path) and names the node
// directory keeps as files of its own. Directories are never linked.
bool LinkDoorFiles(const std::string& doorDir, const std::string& nodeDir,
                   const std::vector<std::string>& skipNames,
                   const std::vector<std::string>& skipFiles, std::string& error);

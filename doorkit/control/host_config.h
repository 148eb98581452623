// HostConfig: the host's configuration that it writes to EXPRESS.CF<node>, 15211 bytes.
//
// Kept whole and written back as read, like DoorUser: the reservedNNNN ranges are the host's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pstring.h"

// One colour sequence the host configures: sent to the caller as it stands.
using HostColour = PString<10>;

constexpr size_t kComputerTypeCount = 35;  // 16-byte entries that fit between 1232 and 1798

#pragma pack(push, 1)
struct HostConfig {
  uint8_t reserved0[501];
  PString<30> bbsName;     // 501
  PString<255> sysopName;  // 532; the slot runs to 1232
  uint8_t reserved788[444];
  PString<15> computerTypeNames[kComputerTypeCount];  // 1232, entry k at 1232 + 16 * k
  uint8_t reserved1792[6];
  PString<121> textFileDir;   // 1798, ends with a backslash
  HostColour hostColours[4];  // 1920: colour codes 1 to 4 are hostColours[0] to [3]
  uint8_t reserved1964[1698];
  HostColour sysopChatColour;   // 3662
  HostColour callerChatColour;  // 3673
  uint8_t reserved3684[1369];
  uint8_t portIrq;    // 5053: 0 means the driver's default
  uint16_t portBase;  // 5054: 0 means the driver's default
  uint8_t reserved5056[215];
  PString<255> bbsLocation;  // 5271; the slot runs to the end of the record
  uint8_t reserved5527[9684];
};
#pragma pack(pop)

constexpr size_t kHostConfigSize = 15211;
static_assert(sizeof(HostConfig) == kHostConfigSize);
static_assert(offsetof(HostConfig, bbsName) == 501);
static_assert(offsetof(HostConfig, sysopName) == 532);
static_assert(offsetof(HostConfig, computerTypeNames) == 1232);
static_assert(sizeof(HostConfig::computerTypeNames[0]) == 16);
static_assert(offsetof(HostConfig, textFileDir) == 1798);
static_assert(offsetof(HostConfig, hostColours) == 1920);
static_assert(sizeof(HostColour) == 11);
static_assert(offsetof(HostConfig, sysopChatColour) == 3662);
static_assert(offsetof(HostConfig, callerChatColour) == 3673);
static_assert(offsetof(HostConfig, portIrq) == 5053);
static_assert(offsetof(HostConfig, portBase) == 5054);
static_assert(offsetof(HostConfig, bbsLocation) == 5271);

// The host configuration as read at start-up; zero-filled until then and when it was not read
// (start-up then gives the six colour strings their defaults).
extern HostConfig hostConfig;

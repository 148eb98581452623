// Records of the two files all nodes of a BBS share: BBS.DAT (call counters) and CONFER.CFG
// (one record per conference, in conference order). The door only reads them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pstring.h"

#pragma pack(push, 1)
// The first record of BBS.DAT.
struct BbsDatRecord {
  int32_t totalCalls;  // 0
  uint8_t reserved4[13];
  uint16_t todayCalls;  // 17
  uint8_t reserved19[120];
};

// One conference of CONFER.CFG.
struct ConferenceRecord {
  PString<16> name;        // 0
  PString<255> directory;  // 17, ends with a backslash; the slot runs to 691
  uint8_t reserved273[418];
  uint8_t hasMessageBase;  // 691: boolean
  uint8_t reserved692[26];
};
#pragma pack(pop)

constexpr size_t kBbsDatRecordSize = 139;
constexpr size_t kConferenceRecordSize = 718;
static_assert(sizeof(BbsDatRecord) == kBbsDatRecordSize);
static_assert(offsetof(BbsDatRecord, todayCalls) == 17);
static_assert(sizeof(ConferenceRecord) == kConferenceRecordSize);
static_assert(offsetof(ConferenceRecord, directory) == 17);
static_assert(offsetof(ConferenceRecord, hasMessageBase) == 691);

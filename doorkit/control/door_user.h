// DoorUser: the caller's record that the host writes to PCEDOOR.DA<node>, 1704 bytes.
//
// The kit keeps the whole image and changes fields in place, so the host's bytes between the
// fields it uses (the reservedNNNN ranges, named by their offset) go back to the file as they
// came. Strings are PStrings in slots of their room plus one length byte; a length byte that
// claims more than the room is cut on every access (PString::size).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/pstring.h"

static_assert(std::endian::native == std::endian::little,
              "host records are little-endian and are read as they lie in memory");

#pragma pack(push, 1)
struct DoorUser {
  PString<30> userName;      // 0
  PString<46> userLocation;  // 31
  PString<15> userPhone;     // 78
  PString<8> lastTime;       // 94
  PString<8> lastDate;       // 103
  PString<8> firstDate;      // 112
  PString<255> birthDate;    // 121; the slot runs to 1139, the host's bytes after the string
  uint8_t reserved377[762];
  uint16_t messagesPosted;    // 1139
  uint16_t messagesReceived;  // 1141
  uint16_t securityLevel;     // 1143
  uint16_t lastConference;    // 1145
  uint16_t totalCalls;        // 1147
  uint16_t uploads;           // 1149
  uint16_t downloads;         // 1151
  uint16_t ratio;             // 1153
  uint16_t ratioType;         // 1155: 0 files+bytes, 1 files only, 2 bytes only, 3 disabled
  uint16_t screenLines;       // 1157
  uint16_t computerType;      // 1159: index into HostConfig::computerTypeNames
  uint16_t timePerDay;        // 1161
  uint8_t reserved1163[2];
  int32_t downloadPerDay;  // 1165
  uint8_t reserved1169[4];
  int32_t uploadTotal;    // 1173
  int32_t downloadTotal;  // 1177
  uint8_t reserved1181[3];
  uint8_t killUser;  // 1184: boolean, any non-zero value is true
  uint8_t reserved1185[8];
  uint8_t vipUser;  // 1193: boolean
  uint8_t reserved1194[11];
  PString<45> userComment;  // 1205
  int32_t uploadWeek;       // 1251
  int32_t downloadWeek;     // 1255
  uint8_t reserved1259[1];
  uint16_t topUploadCps;    // 1260
  uint16_t topDownloadCps;  // 1262
  int32_t byteCredit;       // 1264
  int16_t fileCredit;       // 1268
  uint8_t reserved1270[2];
  int32_t uploadMonth;    // 1272
  int32_t downloadMonth;  // 1276
  uint8_t reserved1280[5];
  uint8_t chatRequest;  // 1285: boolean
  uint8_t reserved1286[20];
  uint8_t comPort;      // 1306: 1 to 8 for COM1 to COM8
  int32_t baudRate;     // 1307
  int32_t lockedRate;   // 1311
  uint8_t conference;   // 1315
  uint8_t userNode;     // 1316: the node as the host wrote it
  int16_t minutesLeft;  // 1317
  uint8_t userAnsi;     // 1319: boolean
  uint8_t reserved1320[63];
  uint8_t userLocal;  // 1383: boolean
  uint8_t portType;   // 1384: 3 means FOSSIL, anything else the UART
  uint8_t reserved1385[319];
};
#pragma pack(pop)

constexpr size_t kDoorUserSize = 1704;
static_assert(sizeof(DoorUser) == kDoorUserSize);
static_assert(offsetof(DoorUser, userName) == 0);
static_assert(offsetof(DoorUser, userLocation) == 31);
static_assert(offsetof(DoorUser, userPhone) == 78);
static_assert(offsetof(DoorUser, lastTime) == 94);
static_assert(offsetof(DoorUser, lastDate) == 103);
static_assert(offsetof(DoorUser, firstDate) == 112);
static_assert(offsetof(DoorUser, birthDate) == 121);
static_assert(offsetof(DoorUser, messagesPosted) == 1139);
static_assert(offsetof(DoorUser, messagesReceived) == 1141);
static_assert(offsetof(DoorUser, securityLevel) == 1143);
static_assert(offsetof(DoorUser, lastConference) == 1145);
static_assert(offsetof(DoorUser, totalCalls) == 1147);
static_assert(offsetof(DoorUser, uploads) == 1149);
static_assert(offsetof(DoorUser, downloads) == 1151);
static_assert(offsetof(DoorUser, ratio) == 1153);
static_assert(offsetof(DoorUser, ratioType) == 1155);
static_assert(offsetof(DoorUser, screenLines) == 1157);
static_assert(offsetof(DoorUser, computerType) == 1159);
static_assert(offsetof(DoorUser, timePerDay) == 1161);
static_assert(offsetof(DoorUser, downloadPerDay) == 1165);
static_assert(offsetof(DoorUser, uploadTotal) == 1173);
static_assert(offsetof(DoorUser, downloadTotal) == 1177);
static_assert(offsetof(DoorUser, killUser) == 1184);
static_assert(offsetof(DoorUser, vipUser) == 1193);
static_assert(offsetof(DoorUser, userComment) == 1205);
static_assert(offsetof(DoorUser, uploadWeek) == 1251);
static_assert(offsetof(DoorUser, downloadWeek) == 1255);
static_assert(offsetof(DoorUser, topUploadCps) == 1260);
static_assert(offsetof(DoorUser, topDownloadCps) == 1262);
static_assert(offsetof(DoorUser, byteCredit) == 1264);
static_assert(offsetof(DoorUser, fileCredit) == 1268);
static_assert(offsetof(DoorUser, uploadMonth) == 1272);
static_assert(offsetof(DoorUser, downloadMonth) == 1276);
static_assert(offsetof(DoorUser, chatRequest) == 1285);
static_assert(offsetof(DoorUser, comPort) == 1306);
static_assert(offsetof(DoorUser, baudRate) == 1307);
static_assert(offsetof(DoorUser, lockedRate) == 1311);
static_assert(offsetof(DoorUser, conference) == 1315);
static_assert(offsetof(DoorUser, userNode) == 1316);
static_assert(offsetof(DoorUser, minutesLeft) == 1317);
static_assert(offsetof(DoorUser, userAnsi) == 1319);
static_assert(offsetof(DoorUser, userLocal) == 1383);
static_assert(offsetof(DoorUser, portType) == 1384);

// The caller's record as read at start-up; zero-filled until then and when it was not read.
extern DoorUser doorUser;

// Field tables of the host records, built from the kit's own record layouts.
#include "tools/delkor-drop/record_fields.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "doorkit/control/door_control.h"

namespace {

constexpr FieldInfo Text(std::string_view name, size_t offset, size_t slotBytes) {
  return {.name = name, .type = FieldType::kString, .offset = offset, .room = slotBytes - 1};
}
constexpr FieldInfo Flag(std::string_view name, size_t offset) {
  return {.name = name, .type = FieldType::kBoolean, .offset = offset, .min = 0, .max = 1};
}
constexpr FieldInfo Byte(std::string_view name, size_t offset, int64_t min = 0, int64_t max = 255) {
  return {.name = name, .type = FieldType::kByte, .offset = offset, .min = min, .max = max};
}
constexpr FieldInfo Word(std::string_view name, size_t offset, int64_t min = 0,
                         int64_t max = 65535) {
  return {.name = name, .type = FieldType::kWord, .offset = offset, .min = min, .max = max};
}
constexpr FieldInfo Integer(std::string_view name, size_t offset) {
  return {.name = name, .type = FieldType::kInteger, .offset = offset, .min = -32768, .max = 32767};
}
constexpr FieldInfo Longint(std::string_view name, size_t offset) {
  return {.name = name,
          .type = FieldType::kLongint,
          .offset = offset,
          .min = INT32_MIN,
          .max = INT32_MAX};
}
constexpr FieldInfo TextTable(std::string_view name, size_t offset, size_t entryBytes, size_t count,
                              size_t firstIndex) {
  FieldInfo field = Text(name, offset, entryBytes);
  field.count = count;
  field.stride = entryBytes;
  field.firstIndex = firstIndex;
  return field;
}

#define AT(Record, field) #field, offsetof(Record, field)
#define TEXT(Record, field) Text(AT(Record, field), sizeof(Record::field))

const FieldInfo kUserFields[] = {
    TEXT(DoorUser, userName),
    TEXT(DoorUser, userLocation),
    TEXT(DoorUser, userPhone),
    TEXT(DoorUser, lastTime),
    TEXT(DoorUser, lastDate),
    TEXT(DoorUser, firstDate),
    TEXT(DoorUser, birthDate),
    Word(AT(DoorUser, messagesPosted)),
    Word(AT(DoorUser, messagesReceived)),
    Word(AT(DoorUser, securityLevel)),
    Word(AT(DoorUser, lastConference)),
    Word(AT(DoorUser, totalCalls)),
    Word(AT(DoorUser, uploads)),
    Word(AT(DoorUser, downloads)),
    Word(AT(DoorUser, ratio)),
    Word(AT(DoorUser, ratioType), 0, 3),
    Word(AT(DoorUser, screenLines)),
    Word(AT(DoorUser, computerType), 0, kComputerTypeCount - 1),
    Word(AT(DoorUser, timePerDay)),
    Longint(AT(DoorUser, downloadPerDay)),
    Longint(AT(DoorUser, uploadTotal)),
    Longint(AT(DoorUser, downloadTotal)),
    Flag(AT(DoorUser, killUser)),
    Flag(AT(DoorUser, vipUser)),
    TEXT(DoorUser, userComment),
    Longint(AT(DoorUser, uploadWeek)),
    Longint(AT(DoorUser, downloadWeek)),
    Word(AT(DoorUser, topUploadCps)),
    Word(AT(DoorUser, topDownloadCps)),
    Longint(AT(DoorUser, byteCredit)),
    Integer(AT(DoorUser, fileCredit)),
    Longint(AT(DoorUser, uploadMonth)),
    Longint(AT(DoorUser, downloadMonth)),
    Flag(AT(DoorUser, chatRequest)),
    Byte(AT(DoorUser, comPort), 0, 8),
    Longint(AT(DoorUser, baudRate)),
    Longint(AT(DoorUser, lockedRate)),
    Byte(AT(DoorUser, conference)),
    Byte(AT(DoorUser, userNode)),
    Integer(AT(DoorUser, minutesLeft)),
    Flag(AT(DoorUser, userAnsi)),
    Flag(AT(DoorUser, userLocal)),
    Byte(AT(DoorUser, portType)),
};

const FieldInfo kConfigFields[] = {
    TEXT(HostConfig, bbsName),
    TEXT(HostConfig, sysopName),
    TextTable(AT(HostConfig, computerTypeNames), sizeof(HostConfig::computerTypeNames[0]),
              kComputerTypeCount, 0),
    TEXT(HostConfig, textFileDir),
    TextTable(AT(HostConfig, hostColours), sizeof(HostColour), 4, 1),
    TEXT(HostConfig, sysopChatColour),
    TEXT(HostConfig, callerChatColour),
    Byte(AT(HostConfig, portIrq), 0, 15),
    Word(AT(HostConfig, portBase)),
    TEXT(HostConfig, bbsLocation),
};

const FieldInfo kBbsDatFields[] = {
    Longint(AT(BbsDatRecord, totalCalls)),
    Word(AT(BbsDatRecord, todayCalls)),
};

const FieldInfo kConferenceFields[] = {
    TEXT(ConferenceRecord, name),
    TEXT(ConferenceRecord, directory),
    Flag(AT(ConferenceRecord, hasMessageBase)),
};

#undef TEXT
#undef AT

const FileKindInfo kKinds[] = {
    {FileKind::kUser, "user", "a caller record (PCEDOOR.DA<n>)", kDoorUserSize, SizeRule::kExact,
     kUserFields},
    {FileKind::kConfig, "config", "a host configuration (EXPRESS.CF<n>)", kHostConfigSize,
     SizeRule::kExact, kConfigFields},
    {FileKind::kBbsDat, "bbsdat", "a call counter file (BBS.DAT)", kBbsDatRecordSize,
     SizeRule::kAtLeast, kBbsDatFields},
    {FileKind::kConference, "confer", "a conference table (CONFER.CFG)", kConferenceRecordSize,
     SizeRule::kMultiple, kConferenceFields},
};

std::string Upper(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return char(std::toupper(c)); });
  return upper;
}

}  // namespace

const FileKindInfo* KindByName(std::string_view name) {
  for (const FileKindInfo& kind : kKinds) {
    if (kind.name == name) return &kind;
  }
  return nullptr;
}

const FileKindInfo* KindOfFileName(std::string_view fileName) {
  const size_t slash = fileName.find_last_of("/\\");
  const std::string base =
      Upper(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1));
  auto nodeFile = [&](std::string_view stem) {
    return base.size() == stem.size() + 1 && base.starts_with(stem) &&
           std::isdigit(static_cast<unsigned char>(base.back()));
  };
  if (nodeFile("PCEDOOR.DA")) return KindByName("user");
  if (nodeFile("EXPRESS.CF")) return KindByName("config");
  if (base == "BBS.DAT") return KindByName("bbsdat");
  if (base == "CONFER.CFG") return KindByName("confer");
  return nullptr;
}

const FieldInfo* FindField(const FileKindInfo& kind, std::string_view name) {
  for (const FieldInfo& field : kind.fields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

// The host files delkor-drop handles and the fields of their records that the kit uses, by
// name, offset and type. Everything between the fields belongs to the host and is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

enum class FieldType { kString, kBoolean, kByte, kWord, kInteger, kLongint };

struct FieldInfo {
  std::string_view name;
  FieldType type;
  size_t offset;
  size_t room = 0;  // strings: characters the slot holds
  int64_t min = 0;  // numbers: the values the kit gives a meaning
  int64_t max = 0;
  size_t count = 1;       // entries of a table field
  size_t stride = 0;      // bytes from one entry to the next
  size_t firstIndex = 0;  // how the kit numbers the first entry
};

enum class FileKind { kUser, kConfig, kBbsDat, kConference };

// The sizes a file of the kind may have.
enum class SizeRule {
  kExact,     // exactly one record
  kAtLeast,   // one record and whatever the host keeps after it
  kMultiple,  // one or more whole records
};

struct FileKindInfo {
  FileKind kind;
  std::string_view name;         // for --kind
  std::string_view description;  // for messages
  size_t recordSize;
  SizeRule sizeRule;
  std::span<const FieldInfo> fields;
};

// The kind by its --kind name; null for an unknown name.
const FileKindInfo* KindByName(std::string_view name);
// The kind a host file name stands for (PCEDOOR.DA<n>, EXPRESS.CF<n>, BBS.DAT, CONFER.CFG,
// compared without regard to case); null when the name is none of them.
const FileKindInfo* KindOfFileName(std::string_view fileName);
// The field by name; null when the record has none of that name.
const FieldInfo* FindField(const FileKindInfo& kind, std::string_view name);

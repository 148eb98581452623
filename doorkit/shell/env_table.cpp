#include "doorkit/shell/env_table.h"

#include "platform/dos/command_line.h"

EnvTable envTable;

namespace {

constexpr size_t kMaxDirectName = 31;  // a name looked up in the process environment

char UpCase(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Whether a table entry holds the variable: the name, in any case, and "=" right after it.
bool EntryNames(std::string_view entry, std::string_view name) {
  if (entry.size() <= name.size() || entry[name.size()] != '=') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (UpCase(entry[i]) != UpCase(name[i])) return false;
  }
  return true;
}

// The slot holding the variable, or -1; empty slots never match.
int FindSlot(std::string_view name) {
  for (size_t i = 0; i < envTable.slots.size(); ++i) {
    const std::string& entry = envTable.slots[i];
    if (!entry.empty() && EntryNames(entry, name)) return int(i);
  }
  return -1;
}

void CreateTable() {
  if (envTable.exists) return;
  for (const std::string& entry : dos::EnvStrings()) {
    envTable.slots.push_back(PString<255>(entry).str());
  }
  envTable.exists = true;
}

// Without the table the process environment is read as DOS gave it: an exact match on the
// upper-cased name and "=".
PString<255> DirectValue(std::string_view name) {
  std::string key(name.substr(0, kMaxDirectName));
  for (char& c : key) c = UpCase(c);
  key += '=';
  for (const std::string& entry : dos::EnvStrings()) {
    if (entry.starts_with(key)) return std::string_view(entry).substr(key.size());
  }
  return {};
}

}  // namespace

PString<255> GetEnvValue(std::string_view name) {
  if (!envTable.exists) return DirectValue(name);
  int slot = FindSlot(name);
  if (slot < 0) return {};
  const std::string& entry = envTable.slots[size_t(slot)];
  return std::string_view(entry).substr(entry.find('=') + 1);
}

void SetEnvString(std::string_view given) {
  CreateTable();
  PString<255> text = given;
  size_t equals = text.view().find('=');
  if (equals == std::string_view::npos) return;
  for (size_t i = 0; i < equals; ++i) text[i] = UpCase(text[i]);
  std::string_view name = text.view().substr(0, equals);
  bool emptyValue = equals + 1 == text.size();
  int slot = FindSlot(name);
  if (slot >= 0) {
    envTable.slots[size_t(slot)] = emptyValue ? std::string() : text.str();
  } else if (!emptyValue) {
    envTable.slots.push_back(text.str());
  }
}

void ResetEnvTable() {
  envTable = EnvTable{};
}

// The door's private, editable copy of the environment (`EnvTable`), which the children it
// runs receive, and the variable lookup that honours it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/pstring.h"

// `EnvTable`: one slot per variable, "NAME=value", in the order the variables came; an empty
// text is an empty slot (a deleted variable). It comes into being on first use with every
// string of the process environment and lasts until the program ends.
struct EnvTable {
  bool exists = false;
  std::vector<std::string> slots;
};
extern EnvTable envTable;

// `GetEnvValue`: the value of a variable, empty when it is absent. Names match without regard
// to the case of a-z.
PString<255> GetEnvValue(std::string_view name);

// `SetEnvString`: sets, replaces or (with an empty value) deletes the variable of a text
// "NAME=value"; the name is stored in upper case, the value as given. A text without "="
// changes nothing.
void SetEnvString(std::string_view text);

// Drops the table, as it is before its first use (the module's start-up).
void ResetEnvTable();

// The door's name and version as the caller and the report see it.
#pragma once

#include <string_view>

constexpr const char* kDoorName = "MORVANE v1.o3";
constexpr const char* kDoorVersion = "1.o3";
static_assert(std::string_view(kDoorName).ends_with(kDoorVersion));

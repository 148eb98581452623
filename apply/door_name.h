// The door's name and version as the caller and the report see it.
#pragma once

constexpr const char* kDoorName = "MORVANE v1.o3";

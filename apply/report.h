// The application report: what the group's sysop reads, line by line as it goes into the
// application file after its two opening lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "apply/answers.h"

// The 59 report lines, without line ends; answers as the caller typed them.
std::vector<std::string> ReportLines(std::string_view groupName, const Answers& answers);

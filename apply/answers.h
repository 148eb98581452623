// The caller's seventeen answers, in the order the form asks them.
#pragma once

#include <array>

#include "platform/pstring.h"

enum Answer {
  kHandle,
  kRealName,
  kAddress,
  kZipCode,
  kHomePhone,
  kApplyingFor,
  kWhyMember,
  kReferences,
  kYearsModeming,
  kAge,
  kBoardsVisited,
  kThg,
  kD0d,
  kFood,
  kRlx,
  kRzr,
  kZot,
  kAnswerCount
};

using Answers = std::array<PString<255>, kAnswerCount>;

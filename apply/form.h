// The application form on rows 12-21 of the caller's screen and the seventeen questions.
#pragma once

#include "apply/answers.h"

// Draws the form from the cursor, which stands at the start of row 12: labels in light blue,
// field frames of dots in dark grey. Every row is exactly 80 columns wide and wraps by itself.
void DrawForm();
// Asks every field in form order with the line editor in light grey, then redraws the answer
// in dark grey over its field, as typed (pipe codes and macros in it are text). An answer
// ended with ESC stays empty.
void AskQuestions(Answers& answers);

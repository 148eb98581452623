// The last screen: a thank-you in line art and the coder's credit. The door ends right after it.
#pragma once

void ShowClosingScreen();

// The apply door's main flow: configuration, kit start-up, title screen, form, report,
// closing screen. One pass, no going back.
#pragma once

void ApplyMain();

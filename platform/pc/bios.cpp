/*
 * Sets up the BIOS by running its three installers in turn.
 */
#include "platform/pc/bios.h"

namespace pc {

void InstallBios(Machine& machine) {
  // Goes first because it resets all 256 vectors, which would wipe out handlers installed earlier.
  InstallSystemBios(machine);
  InstallVideoBios(machine);
  InstallKeyboardBios(machine);
}

}  // namespace pc

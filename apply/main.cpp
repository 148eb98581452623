// morvane: the apply door.
#include "apply/apply_door.h"
#include "platform/host/boot.h"

int main(int argc, char** argv) {
  host::Boot(argc, argv, ApplyMain);
}

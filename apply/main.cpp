// morvane: the apply door.
#include "apply/apply_door.h"
#include "apply/usage.h"
#include "platform/boot/boot.h"

int main(int argc, char** argv) {
  if (AnswerUsageOption(argc, argv)) return 0;
  host::Boot(argc, argv, ApplyMain);
}

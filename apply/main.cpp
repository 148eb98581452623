// morvane: the apply door.
#include "platform/host/boot.h"

namespace {
void ApplyMain() {}
}  // namespace

int main(int argc, char** argv) { host::Boot(argc, argv, ApplyMain); }

#include "platform/dos/errors.h"

namespace dos {

namespace {
uint16_t lastError = 0;
uint16_t extendedError = 0;
}  // namespace

uint16_t LastError() {
  return lastError;
}
uint16_t ExtendedError() {
  return extendedError;
}

uint16_t Report(uint16_t error) {
  lastError = error;
  if (error != kOk) extendedError = error;
  return error;
}

}  // namespace dos

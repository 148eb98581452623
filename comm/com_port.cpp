// The status word, the shared error report and the serial layer's checked memory.
#include "comm/com_port.h"

#include <cstdlib>
#include <limits>

uint16_t LastComError = 0;

uint16_t GetComError() {
  return LastComError;
}
void SetComError(uint16_t code) {
  LastComError = code;
}

void NoErrorHook(void*, uint16_t&) {}
bool NeverAbort() {
  return false;
}

void RaiseError(ComPort* port, uint16_t code) {
  LastComError = code;
  if (port == nullptr || port->ErrorHook == nullptr || port->ErrorHook == NoErrorHook) return;
  uint16_t hookCode = code;  // the hook may change its copy; the status stays
  port->ErrorHook(port->ErrorContext, hookCode);
}

namespace {
size_t heapLimit = std::numeric_limits<size_t>::max();
size_t heapUsed = 0;
}  // namespace

void SetComHeapLimit(size_t bytes) {
  heapLimit = bytes;
}
size_t ComHeapUsed() {
  return heapUsed;
}

bool AllocChecked(void*& p, uint16_t size) {
  p = nullptr;
  if (size > heapLimit - heapUsed) return false;
  p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) return false;
  heapUsed += size;
  return true;
}

void FreeChecked(void*& p, uint16_t size) {
  if (p == nullptr) return;
  std::free(p);
  heapUsed -= size;
  p = nullptr;
}

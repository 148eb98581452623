#include "platform/host/telnet_filter.h"

namespace host {

namespace {
constexpr uint8_t kIac = 255, kSb = 250, kSe = 240, kNop = 241, kCompress2 = 86;
}  // namespace

void CompressionFilter::Pass(const uint8_t* data, size_t size, std::string& out) {
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = data[i];
    switch (state_) {
      case State::kData:
        if (b == kIac) {
          state_ = State::kIac;  // held until we know what follows
        } else {
          out += char(b);
        }
        break;
      case State::kIac:
        if (b == kSb) {
          state_ = State::kSbOption;
        } else {
          out += char(kIac);
          out += char(b);
          state_ = State::kData;
        }
        break;
      case State::kSbOption:
        if (b == kCompress2) {
          state_ = State::kDropping;
        } else {
          out += {char(kIac), char(kSb), char(b)};
          state_ = State::kSub;
        }
        break;
      case State::kSub:
        out += char(b);
        if (b == kIac) state_ = State::kSubIac;
        break;
      case State::kSubIac:
        out += char(b);
        state_ = b == kSe ? State::kData : b == kIac ? State::kSub : State::kCommand;
        break;
      case State::kCommand:
        if (b == kSb) {
          state_ = State::kCommandSb;
        } else {
          out += char(b);
          state_ = State::kData;
        }
        break;
      case State::kCommandSb:
        if (b == kCompress2) {
          out += char(kNop);  // ends the library's wait for a command
          state_ = State::kDropping;
        } else {
          out += {char(kSb), char(b)};
          state_ = State::kSub;
        }
        break;
      case State::kDropping:
        if (b == kIac) state_ = State::kDroppingIac;
        break;
      case State::kDroppingIac:
        if (b == kSe) {
          state_ = State::kData;
        } else if (b == kIac) {
          state_ = State::kDropping;
        } else {
          out += char(kIac);  // a broken one: the next byte is read as a command
          state_ = State::kCommand;
        }
        break;
    }
  }
}

}  // namespace host

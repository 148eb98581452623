// Takes out of a peer's telnet stream every subnegotiation of the compression option
// (COMPRESS2, option 86) before the telnet library sees it. We never agree to compression,
// yet the library starts inflating everything after such a subnegotiation, which would
// swallow the caller's own bytes. Everything else passes unchanged, however the stream is
// split into reads.
//
// The filter follows the library's reading of a broken subnegotiation (IAC followed by
// anything but SE or IAC inside one): the library drops that byte and reads the next one as
// a command, so an SB there starts a subnegotiation too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

class CompressionFilter {
 public:
  // Appends to `out` what the telnet library may see of these bytes.
  void Pass(const uint8_t* data, size_t size, std::string& out);

 private:
  enum class State {
    kData,
    kIac,          // IAC held back
    kSbOption,     // IAC SB held back
    kSub,          // inside a subnegotiation that was passed on
    kSubIac,       // ... after its IAC
    kCommand,      // the library reads the next byte as a command
    kCommandSb,    // ... and it was SB, held back
    kDropping,     // inside a compression subnegotiation
    kDroppingIac,  // ... after its IAC
  };
  State state_ = State::kData;
};

}  // namespace host

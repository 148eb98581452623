// The telnet protocol on a line's socket (libtelnet underneath).
//
// Data bytes pass both ways with 0xFF doubled on the wire; commands are taken out of the
// input; a BREAK from the peer becomes a line break. While the peer sends in the network
// virtual terminal's form (it has not agreed to send binary), CR NUL and CR LF arrive as CR.
// Once it sends binary, every byte arrives as sent, as the binary option requires.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host/telnet_filter.h"

struct telnet_t;
union telnet_event_t;

namespace host {

class Telnet {
 public:
  // Where the protocol's results go.
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void TelnetData(const uint8_t* data, size_t size) = 0;  // for the receiver
    virtual void TelnetWire(const char* data, size_t size) = 0;     // for the socket
    virtual void TelnetBreak() = 0;
  };

  // negotiate: offer binary both ways, echo and suppress-go-ahead now (a call we set up
  // ourselves); otherwise the host that handed the socket over has negotiated already.
  Telnet(Sink& sink, bool negotiate);
  ~Telnet();
  Telnet(const Telnet&) = delete;
  Telnet& operator=(const Telnet&) = delete;

  void FromPeer(const uint8_t* data, size_t size);
  void ToPeer(const uint8_t* data, size_t size);
  void BreakToPeer();

  bool peerSendsBinary() const { return peerBinary_; }

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void Data(const uint8_t* data, size_t size);

  Sink& sink_;
  telnet_t* telnet_;
  CompressionFilter filter_;
  std::string filtered_;
  bool peerBinary_ = false;
  bool afterCr_ = false;
};

}  // namespace host

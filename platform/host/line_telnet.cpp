/*
 * Feeds both directions of a call through libtelnet, whose results all come back through the
 * OnEvent callback. FromPeer filters the input before it is parsed, and the parser then reports
 * data, breaks and option changes in stream order. ToPeer and BreakToPeer take the same route, so
 * escaped output and negotiation replies alike leave through the sink's TelnetWire.
 */
#include "platform/host/line_telnet.h"

#include <libtelnet.h>

namespace host {

namespace {

// What we do and let the peer do; every other option is refused.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

// With negotiate set, the offers reach sink.TelnetWire before the constructor returns, so the sink
// must be ready by then.
Telnet::Telnet(Sink& sink, bool negotiate)
    : sink_(sink), telnet_(telnet_init(kOptions, OnEvent, 0, this)) {
  if (!negotiate) return;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
}

Telnet::~Telnet() {
  telnet_free(telnet_);
}

void Telnet::FromPeer(const uint8_t* data, size_t size) {
  filtered_.clear();
  filter_.Pass(data, size, filtered_);
  if (!filtered_.empty()) telnet_recv(telnet_, filtered_.data(), filtered_.size());
}

void Telnet::ToPeer(const uint8_t* data, size_t size) {
  telnet_send(telnet_, reinterpret_cast<const char*>(data), size);
}

void Telnet::BreakToPeer() {
  telnet_iac(telnet_, TELNET_BREAK);
}

void Telnet::OnEvent(telnet_t* /*telnet*/, telnet_event_t* event, void* self) {
  Telnet& t = *static_cast<Telnet*>(self);
  switch (event->type) {
    case TELNET_EV_DATA:
      t.Data(reinterpret_cast<const uint8_t*>(event->data.buffer), event->data.size);
      break;
    case TELNET_EV_SEND:
      t.sink_.TelnetWire(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_IAC:
      if (event->iac.cmd == TELNET_BREAK) t.sink_.TelnetBreak();
      break;
    case TELNET_EV_WILL:
      if (event->neg.telopt == TELNET_TELOPT_BINARY) t.peerBinary_ = true;
      break;
    case TELNET_EV_WONT:
      if (event->neg.telopt == TELNET_TELOPT_BINARY) t.peerBinary_ = false;
      break;
    default:  // other options, subnegotiations, and protocol errors the parser recovers from
      break;
  }
}

void Telnet::Data(const uint8_t* data, size_t size) {
  if (peerBinary_) {
    // A CR received as binary must not swallow an LF or NUL after a return to NVT rules.
    afterCr_ = false;
    sink_.TelnetData(data, size);
    return;
  }
  // Network virtual terminal: the NUL or LF after a CR is the end-of-line form, not data.
  size_t start = 0;
  // afterCr_ outlives the call, so a pair split between two events still loses its second byte. "b
  // CR NUL c CR LF d" goes out as "b CR", "c CR" and "d".
  for (size_t i = 0; i < size; ++i) {
    bool drop = afterCr_ && (data[i] == 0 || data[i] == '\n');
    afterCr_ = data[i] == '\r';
    if (!drop) continue;
    sink_.TelnetData(data + start, i - start);
    start = i + 1;
  }
  // The size is 0 when the last byte was dropped.
  sink_.TelnetData(data + start, size - start);
}

}  // namespace host

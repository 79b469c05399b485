// Clients of the host's web side for the tests, always to 127.0.0.1: a raw TCP connection that
// sends exactly the bytes it is given, a page request on Beast's client side, and a machine on a
// WebSocket of Beast's.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korva {

using WaitLimit = std::chrono::milliseconds;

// A TCP connection to 127.0.0.1:`port`, from the loopback address `from` (127.0.0.2, say, to
// stand for another machine).
class RawConnection {
 public:
  explicit RawConnection(std::uint16_t port, const std::string& from = "127.0.0.1");
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // False once the server has closed its side.
  bool write(std::string_view bytes);
  // What the server sends until it closes the connection or `limit` passes.
  std::string readUntilClosed(WaitLimit limit);
  // Whether the server has closed the connection within `limit` (what it sent is dropped).
  bool closedWithin(WaitLimit limit);
  bool closed() const { return closed_; }

 private:
  int socket_ = -1;
  bool closed_ = false;
};

struct PageReply {
  unsigned status = 0;  // 0: no answer at all
  std::string contentType;
  std::optional<std::size_t> contentLength;
  std::string body;
  bool keptAlive = false;  // the server left the connection open after the answer
  std::string location;    // where a redirection sends the client
  std::string cacheControl;
  std::string vary;
};

// One request of `method` for `target`, read with Beast's parser. Under `tls`, over TLS with
// no check of the certificate (the tests make their own). With `accept`, that Accept header (a
// browser opening a link sends "text/html,..."), else none.
PageReply fetchPage(std::uint16_t port, const std::string& target,
                    const std::string& method = "GET", bool tls = false,
                    const std::string& accept = "");

struct MachineOptions {
  bool tls = false;
  std::string target = "/play";
  std::optional<std::string> origin;  // none: no Origin header
  std::optional<std::string> host;    // none: "127.0.0.1:PORT"
  std::string from = "127.0.0.1";     // the loopback address it connects from
};

// A machine on a WebSocket. Its handshake is done in the constructor: `open()` tells whether it
// was let in, `refusal()` the HTTP status it got otherwise.
class TestMachine {
 public:
  TestMachine(std::uint16_t port, const MachineOptions& options = {});
  ~TestMachine();
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  bool open() const;
  unsigned refusal() const;

  void sendBinary(std::span<const std::uint8_t> bytes);
  void sendText(std::string_view text);
  // Bytes straight onto the TCP connection, past the WebSocket's framing.
  void sendRaw(std::string_view bytes);
  // The next binary message, or none when the connection closed or `limit` passed.
  std::optional<std::vector<std::uint8_t>> receive(WaitLimit limit);
  // Whether the server has closed the connection within `limit`, messages meanwhile dropped.
  bool closedWithin(WaitLimit limit);
  // Closes from this side with a WebSocket close.
  void close();

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace korva

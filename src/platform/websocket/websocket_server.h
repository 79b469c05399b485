// The host's web side: the page's files over HTTP and machines over WebSocket on one TCP port,
// served on a thread of its own so that floods and slow clients never hold up the game's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/kept_replays.h"
#include "platform/network.h"
#include "platform/web_answers.h"
#include "platform/websocket/page_origins.h"

namespace korva {

struct WebServerOptions {
  std::uint16_t port = 0;            // TCP port (0: any free; `port()` tells which)
  std::filesystem::path siteFolder;  // the page's folder; empty: every GET is 404
  std::optional<std::filesystem::path> tlsCertificate, tlsKey;  // both or neither
  // Where the host's own page comes from: only WebSockets it opened are let in.
  PageOrigins origins{};
  // The replays the host keeps for their short links (/replay/NAME); none: every such link is
  // one no longer kept.
  std::shared_ptr<const KeptReplays> replays = nullptr;
  // Paths answered before the page's files (a server's /health and /ready); none: files alone.
  std::shared_ptr<const WebAnswers> answers = nullptr;
};

// Machines that open a WebSocket on /play become connections 0, 1, 2 ..., never reused while
// the server lives. Each binary message is one game message after one byte naming its channel
// (platform/websocket_framing.h); anything else on a connection closes it.
class WebSocketServer final : public Network {
 public:
  // Lists the site's files, binds the port on every IPv4 address and starts the server's
  // thread. Throws std::runtime_error with a message for the player when the port cannot be
  // had or a certificate, a key or the site's folder cannot be read.
  static std::unique_ptr<WebSocketServer> start(const WebServerOptions& options);
  // Closes every connection (machines get a WebSocket close), stops the thread and joins it.
  ~WebSocketServer() override;
  WebSocketServer(const WebSocketServer&) = delete;
  WebSocketServer& operator=(const WebSocketServer&) = delete;

  std::uint16_t port() const;
  bool secure() const;
  // Readable (poll(2)) while events wait for poll(): for a wait on this and other networks.
  int wakeHandle() const;

  bool poll(NetworkEvent& event) override;
  void send(Connection connection, NetworkChannel channel,
            std::span<const std::uint8_t> message) override;
  void disconnect(Connection connection) override;
  // Sends go to the server's thread at once; nothing waits here to be flushed.
  void flush() override {}
  void waitForTraffic(Duration longest) override;
  Duration sinceHeard(Connection connection) const override;
  Duration sinceConnected(Connection connection) const override;
  std::string describe(Connection connection) const override;
  // Bytes written to TCP on the machines' connections (the upgrade's answer, frames and their
  // headers, TLS records under TLS) and the game messages sent.
  NetworkTotals totals() const override;

  class Impl;

 private:
  explicit WebSocketServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace korva

// The browser's WebSocket, through Emscripten, as the page's network sees a socket; and network
// play as a page opens it: joining only.
#pragma once

#include <memory>
#include <string>

#include "platform/network_access.h"
#include "platform/web/page_wait.h"
#include "platform/web/websocket_network.h"

namespace korva {

// Opens a socket to `address`, telling `events` what happens to it, and waking the page's wait
// after each. Throws std::runtime_error when the browser refuses to open it.
std::unique_ptr<WebSocket> openBrowserWebSocket(const std::string& address,
                                                WebSocketEvents& events);

class BrowserNetworkAccess final : public NetworkAccess {
 public:
  explicit BrowserNetworkAccess(PageWait& page) : page_(page) {}

  // Throws: a page cannot listen.
  Listening host(std::uint16_t port) override;
  // ws://address:port/play, or wss:// when the page itself came over https.
  std::unique_ptr<Network> join(const std::string& address, std::uint16_t port) override;

 private:
  PageWait& page_;
};

}  // namespace korva

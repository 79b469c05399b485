// The page's socket to the host, on Emscripten's WebSocket API.
#include "platform/web/browser_websocket.h"

#include <emscripten.h>
#include <emscripten/websocket.h>

#include <stdexcept>

#include "platform/web/browser_page.h"

EM_JS(int, korva_js_page_is_secure, (), { return location.protocol == 'https:' ? 1 : 0; });
namespace korva {
namespace {

// The WebSocket protocol's status code for a connection that ended as intended.
constexpr unsigned short kNormalClosure = 1000;

// `events` is the pointer registered in the constructor, so that object must outlive the socket.
EM_BOOL onOpen(int, const EmscriptenWebSocketOpenEvent*, void* events) {
  static_cast<WebSocketEvents*>(events)->opened();
  wakeTheGame();
  return EM_TRUE;
}

// The span covers Emscripten's own buffer, good only during this callback: received() must copy
// what it keeps.
EM_BOOL onMessage(int, const EmscriptenWebSocketMessageEvent* event, void* events) {
  // A text message arrives with a terminating zero counted in; it is refused whatever it holds.
  static_cast<WebSocketEvents*>(events)->received({event->data, event->numBytes},
                                                  event->isText != 0);
  wakeTheGame();
  return EM_TRUE;
}

// Also comes when a connection attempt fails, so closed() can arrive with no opened() before it.
EM_BOOL onClose(int, const EmscriptenWebSocketCloseEvent*, void* events) {
  static_cast<WebSocketEvents*>(events)->closed();
  wakeTheGame();
  return EM_TRUE;
}

// An error is always followed by the close, which is what the network is told.
EM_BOOL onError(int, const EmscriptenWebSocketErrorEvent*, void*) {
  return EM_TRUE;
}

// Owns one socket handle, hence no copies: two owners would delete the same one.
class BrowserWebSocket final : public WebSocket {
 public:
  BrowserWebSocket(const std::string& address, WebSocketEvents& events) {
    EmscriptenWebSocketCreateAttributes attributes;
    emscripten_websocket_init_create_attributes(&attributes);
    attributes.url = address.c_str();
    attributes.protocols = nullptr;
    attributes.createOnMainThread = EM_TRUE;
    socket_ = emscripten_websocket_new(&attributes);
    // Zero or below is no handle. Throwing from the constructor skips the destructor, so nothing
    // is closed or deleted for it.
    if (socket_ <= 0) throw std::runtime_error("the browser cannot open " + address);
    // Setting callbacks after the socket exists misses no event, since the browser delivers them
    // only once this code has returned to its event loop.
    emscripten_websocket_set_onopen_callback(socket_, &events, onOpen);
    emscripten_websocket_set_onmessage_callback(socket_, &events, onMessage);
    emscripten_websocket_set_onclose_callback(socket_, &events, onClose);
    emscripten_websocket_set_onerror_callback(socket_, &events, onError);
  }
  ~BrowserWebSocket() override {
    close();
    // Deleting lets go of the callbacks, which name an object that is going.
    emscripten_websocket_delete(socket_);
  }
  BrowserWebSocket(const BrowserWebSocket&) = delete;
  BrowserWebSocket& operator=(const BrowserWebSocket&) = delete;

  // True means the browser took the message, not that the host received it.
  bool send(std::span<const std::uint8_t> message) override {
    // The browser copies the bytes before it returns.
    return emscripten_websocket_send_binary(socket_, const_cast<std::uint8_t*>(message.data()),
                                            static_cast<std::uint32_t>(message.size())) ==
           EMSCRIPTEN_RESULT_SUCCESS;
  }
  void close() override {
    // Makes a second call harmless, as when the owner closes and the destructor then does so
    // again. Only this method sets the flag; a close from the far end does not.
    if (closed_) return;
    closed_ = true;
    emscripten_websocket_close(socket_, kNormalClosure, "");
  }

 private:
  EMSCRIPTEN_WEBSOCKET_T socket_ = 0;
  bool closed_ = false;
};

}  // namespace

std::unique_ptr<WebSocket> openBrowserWebSocket(const std::string& address,
                                                WebSocketEvents& events) {
  return std::make_unique<BrowserWebSocket>(address, events);
}

Listening BrowserNetworkAccess::host(std::uint16_t) {
  throw std::runtime_error("a page cannot host a session; host from the desktop game");
}

std::unique_ptr<Network> BrowserNetworkAccess::join(const std::string& address,
                                                    std::uint16_t port) {
  const std::string url = webSocketAddress(address, port, korva_js_page_is_secure() != 0);
  // The lambda holds `url` by reference, so it must be called before join() returns; a network
  // that kept it to reconnect later would need a copy.
  return std::make_unique<WebSocketNetwork>(
      address + ":" + std::to_string(port), page_,
      [&url](WebSocketEvents& events) { return openBrowserWebSocket(url, events); });
}

}  // namespace korva

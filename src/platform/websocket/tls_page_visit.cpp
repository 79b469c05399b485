// The page's visit over TLS: the handshake, then the same requests as over plain TCP.
#include "platform/websocket/page_visit.h"

namespace korva::web_side {

void visitPage(Server& server, Server::SlotTicket ticket, TcpStream stream,
               asio::ssl::context& tls) {
  std::make_shared<PageVisit<TlsStream>>(server, std::move(ticket),
                                         TlsStream{std::move(stream), tls})
      ->start();
}

}  // namespace korva::web_side

// The page's visit over plain TCP.
#include "platform/websocket/page_visit.h"

namespace korva::web_side {

void visitPage(Server& server, Server::SlotTicket ticket, TcpStream stream) {
  std::make_shared<PageVisit<TcpStream>>(server, std::move(ticket), std::move(stream))->start();
}

}  // namespace korva::web_side

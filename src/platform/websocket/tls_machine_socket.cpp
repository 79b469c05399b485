// A machine's WebSocket over TLS (wss://).
#include "platform/websocket/machine_socket.h"

namespace korva::web_side {

void openMachine(Server& server, Server::SlotTicket ticket, TlsStream stream, RequestHead request) {
  openMachineOn(server, std::move(ticket), std::move(stream), std::move(request));
}

}  // namespace korva::web_side

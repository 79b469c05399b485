// A machine's WebSocket over plain TCP.
#include "platform/websocket/machine_socket.h"

namespace korva::web_side {

void openMachine(Server& server, Server::SlotTicket ticket, TcpStream stream, RequestHead request) {
  openMachineOn(server, std::move(ticket), std::move(stream), std::move(request));
}

}  // namespace korva::web_side

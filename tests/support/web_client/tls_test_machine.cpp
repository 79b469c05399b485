// The tests' machine on a WebSocket over TLS (wss://), with no check of the certificate.
#include "support/web_client/machine_client.h"

namespace korva::web_client {

std::unique_ptr<TestMachine::Impl> secureMachine(std::uint16_t port,
                                                 const MachineOptions& options) {
  return std::make_unique<MachineClient<SecureStream>>(port, options);
}

}  // namespace korva::web_client

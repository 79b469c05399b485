// The tests' machine on a WebSocket over plain TCP, and what every test machine does whatever
// its stream.
#include "support/web_client/machine_client.h"

namespace korva {
namespace web_client {

std::unique_ptr<TestMachine::Impl> plainMachine(std::uint16_t port, const MachineOptions& options) {
  return std::make_unique<MachineClient<PlainStream>>(port, options);
}

}  // namespace web_client

using Steady = std::chrono::steady_clock;

TestMachine::TestMachine(std::uint16_t port, const MachineOptions& options)
    : impl_(options.tls ? web_client::secureMachine(port, options)
                        : web_client::plainMachine(port, options)) {}

TestMachine::~TestMachine() = default;

bool TestMachine::open() const {
  return impl_->open;
}

unsigned TestMachine::refusal() const {
  return impl_->refusal;
}

void TestMachine::sendBinary(std::span<const std::uint8_t> bytes) {
  impl_->sendBinary(bytes);
}

void TestMachine::sendText(std::string_view text) {
  impl_->sendText(text);
}

void TestMachine::sendRaw(std::string_view bytes) {
  impl_->sendRaw(bytes);
}

std::optional<std::vector<std::uint8_t>> TestMachine::receive(WaitLimit limit) {
  return impl_->receive(limit);
}

bool TestMachine::closedWithin(WaitLimit limit) {
  const auto until = Steady::now() + limit;
  while (impl_->open && Steady::now() < until) {
    impl_->receive(std::chrono::duration_cast<WaitLimit>(until - Steady::now()));
  }
  return !impl_->open && !impl_->timedOut;
}

void TestMachine::close() {
  impl_->close();
}

}  // namespace korva

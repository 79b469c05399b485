// Counting each address's sessions and machines.
#include "server/address_limits.h"

namespace korva {

std::string addressWithoutPort(const std::string& address) {
  const auto colon = address.rfind(':');
  return colon == std::string::npos ? address : address.substr(0, colon);
}

bool AddressLimits::takeNewSession(const std::string& address, Instant now) {
  // Every address's old times go, so the map holds only the last minute's openers.
  for (auto it = opened_.begin(); it != opened_.end();) {
    std::deque<Instant>& times = it->second;
    while (!times.empty() && now - times.front() >= kSessionWindow) times.pop_front();
    it = times.empty() ? opened_.erase(it) : std::next(it);
  }
  std::deque<Instant>& times = opened_[address];
  if (static_cast<int>(times.size()) >= newSessionsAMinute_) return false;
  times.push_back(now);
  return true;
}

bool AddressLimits::mayAddMachine(const std::string& address) const {
  return machinesOf(address) < machinesAtOnce_;
}

void AddressLimits::machineIn(const std::string& address) {
  ++machines_[address];
}

void AddressLimits::machineOut(const std::string& address) {
  const auto found = machines_.find(address);
  if (found == machines_.end()) return;
  if (--found->second <= 0) machines_.erase(found);
}

int AddressLimits::machinesOf(const std::string& address) const {
  const auto found = machines_.find(address);
  return found == machines_.end() ? 0 : found->second;
}

}  // namespace korva

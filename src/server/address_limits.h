// The limits that keep one address from spoiling a session server for everyone else: how many
// new sessions it may open in a minute, and how many machines it may have in sessions at once.
// An address is a machine's without its port (a household behind one router is one address).
#pragma once

#include <deque>
#include <map>
#include <string>

#include "platform/clock.h"

namespace korva {

class AddressLimits {
 public:
  static constexpr Duration kSessionWindow = std::chrono::minutes{1};

  AddressLimits(int newSessionsAMinute, int machinesAtOnce)
      : newSessionsAMinute_(newSessionsAMinute), machinesAtOnce_(machinesAtOnce) {}

  // Whether `address` may open a session at `now`: fewer than the limit in the minute before.
  // Noted as opened when it may.
  bool takeNewSession(const std::string& address, Instant now);
  // Whether another machine of `address` may come into a session.
  bool mayAddMachine(const std::string& address) const;
  void machineIn(const std::string& address);
  void machineOut(const std::string& address);
  int machinesOf(const std::string& address) const;
  // The addresses noted, for a bound on what the limits keep.
  std::size_t addressesKept() const { return opened_.size() + machines_.size(); }

  int newSessionsAMinute() const { return newSessionsAMinute_; }
  int machinesAtOnce() const { return machinesAtOnce_; }

 private:
  int newSessionsAMinute_;
  int machinesAtOnce_;
  // When each address opened its sessions of the last minute, oldest first.
  std::map<std::string, std::deque<Instant>> opened_;
  std::map<std::string, int> machines_;
};

// The address of "192.0.2.7:25800", without its port.
std::string addressWithoutPort(const std::string& address);

}  // namespace korva

// The refusals' texts.
#include "net/refusal_text.h"

namespace korva {
namespace {

// Words the reason a machine was turned away. Either kind of version mismatch gives both machines'
// versions, phrased alike for each, while the other reasons have fixed texts. With protocol 1 and
// an empty game version, a machine "speaks network protocol version 1 and does not say its game
// version".
std::string versionsOf(const MachineVersions& versions) {
  return "speaks network protocol version " + std::to_string(versions.protocol) + " and " +
         (versions.game.empty() ? std::string{"does not say its game version"}
                                : "runs game version " + std::string{versions.game});
}

}  // namespace

std::string versionsText(const MachineVersions& theirs, const MachineVersions& ours) {
  return "it " + versionsOf(theirs) + "; this machine " + versionsOf(ours);
}

std::string refusalText(RefusalReason reason, const MachineVersions& theirs,
                        const MachineVersions& ours, std::uint32_t limit) {
  const std::string figure = std::to_string(limit);
  switch (reason) {
    case RefusalReason::WrongProtocol:
    case RefusalReason::WrongGameVersion:
      return versionsText(theirs, ours);
    case RefusalReason::WrongCode:
      return "the session code is wrong";
    case RefusalReason::SessionFull:
      return "the session already has four machines";
    case RefusalReason::SessionStarted:
      return "the session has already begun";
    case RefusalReason::UnknownToken:
      return "it does not know the place this machine comes back to (a place is kept a minute, "
             "and only for the machine that had it)";
    case RefusalReason::ServerFull:
      return "the server holds the most sessions it may (" + figure + "); try again later";
    case RefusalReason::SessionsFromAddress:
      return "the most new sessions an address may open in a minute (" + figure +
             ") have come from this one; try again in a minute";
    case RefusalReason::MachinesFromAddress:
      return "the most machines one address may have on the server (" + figure +
             ") are in already from this one";
    case RefusalReason::NotAServer:
      return "it holds one session and is no session server: join it with its code";
  }
  return "it gave no reason";
}

}  // namespace korva

// The refusals' texts.
#include "net/refusal_text.h"

namespace korva {
namespace {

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
                        const MachineVersions& ours) {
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
  }
  return "it gave no reason";
}

}  // namespace korva

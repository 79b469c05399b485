// The page as a joining machine.
#include "web/page_network.h"

#include <exception>
#include <ostream>

#include "core/version.h"
#include "net/network_play.h"
#include "net/random_keys.h"
#include "net/seat_book.h"
#include "platform/program_control.h"
#include "platform/web/browser_machine.h"
#include "platform/web/browser_places.h"
#include "platform/web/browser_websocket.h"
#include "replay/recorder.h"

namespace korva {

int joinFromPage(const PageJoin& join, std::ostream& lines, std::ostream& errors) {
  const auto say = [&errors](const std::string& line) { errors << "korva: " << line << std::endl; };
  try {
    Recorder recorder(join.recordFile, std::string{kGameVersion});
    recorder.checkWritable();
    PlayState state;
    BrowserMachine on(state.display, join.keys, join.takeChosenKeys);
    BrowserNetworkAccess access(on.pageWait());
    const auto network = access.join(join.address, join.port);

    NetworkPlay play;
    play.setup.role = join.watching ? NetworkRole::Watcher : NetworkRole::Joiner;
    if (!join.watching) {
      play.setup.token = parseSeatToken(join.token).value_or(SeatToken{});
      play.setup.tokenKept = [](const SeatToken& token) {
        handPlaceToPage(token.empty() ? std::string{} : seatTokenText(token));
      };
    }
    play.setup.gameVersion = std::string{kGameVersion};
    play.setup.code = join.code;
    play.setup.ask = join.ask;
    play.setup.sessionLink = [&lines](const std::string& link) {
      lines << "link " << link << std::endl;
    };
    play.setup.hostName = join.address + ":" + std::to_string(join.port);
    play.setup.note = say;
    play.recorder = &recorder;
    // The page reads the standings from the rounds' lines, as it does for a session alone.
    play.roundLine = [&lines](const std::string& line) { lines << line << std::endl; };

    std::optional<RandomKeys> randomKeys;
    if (join.randomKeys) randomKeys.emplace(*join.randomKeys);
    if (randomKeys) play.keys = &*randomKeys;
    // Keys a program types end no wait, as on a headless desktop. The page draws the reason the
    // session ended on its screen and ends at once: its end panel says the same, with the
    // buttons to go on.
    play.attended = !randomKeys;
    play.ending = NetworkPlay::Ending::Drawn;
    return playNetworkGame(on, state, *network, play);
  } catch (const ProgramExit& exit) {
    return exit.status;
  } catch (const std::exception& error) {
    say(error.what());
    return 1;
  }
}

}  // namespace korva

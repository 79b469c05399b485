// The report after each round: the winner, the wins and who was eliminated by whom.
#include "screens/round_report.h"

#include <array>
#include <string_view>

#include "session/colour_table.h"

namespace korva {
namespace {

constexpr int kHeadingColour = 5;
constexpr int kColumnHeadColour = 6;
constexpr int kStatisticsRow = 3;
constexpr int kColumnHeadRow = 9;
// The death columns start at 12, 24, ..., 60: wide enough for any count's field.
constexpr int kDeathColumnWidth = 12;

struct WinnerLine {
  std::string_view text;
  int colour;
};
// Indexed by the round's winner; 0 is the draw.
constexpr std::array<WinnerLine, kRiderCount + 1> kWinnerLines{{
    {"NOBODY ... THE ROUND IS A DRAW!", 6},
    {"BLUE!", 1},
    {"GREEN!", 2},
    {"RED!", 3},
    {"YELLOW!", 4},
}};

// Indexed by rider 1..4, and by death colour 1..5 for the column heads.
constexpr std::array<std::string_view, kRiderCount + 1> kRiderNames{
    {"", "BLUE", "GREEN", "RED", "YELLOW"}};
constexpr std::array<std::string_view, kDeathColourCount + 1> kColumnHeads{
    {"", "BY BLUE", "BY GREEN", "BY RED", "BY YELLOW", "BY WALLS"}};

void printStatistics(Display& display, const GameSession& session) {
  display.setTextPosition(kStatisticsRow, 1);
  display.setTextColour(kHeadingColour);
  display.printText("GAME STATISTICS", TextEnding::NewLine);
  display.printText("", TextEnding::NewLine);
  display.printText("WINS:", TextEnding::NewLine);
  for (int rider = 1; rider <= kRiderCount; ++rider) {
    display.setTextColour(rider);
    display.printNumber(session.wins[rider],
                        rider < kRiderCount ? TextEnding::NextZone : TextEnding::NewLine);
  }

  display.printText("", TextEnding::NewLine);
  display.setTextColour(kHeadingColour);
  display.printText("DEATHS", TextEnding::NewLine);
  display.setTextColour(kColumnHeadColour);
  display.printText("COLOUR", TextEnding::NewLine);
  for (int colour = 1; colour <= kDeathColourCount; ++colour) {
    display.setTextPosition(kColumnHeadRow, kDeathColumnWidth * colour);
    display.printText(kColumnHeads[static_cast<std::size_t>(colour)], TextEnding::NewLine);
  }

  // Counts take the colour of what the rider ran into; only the name is in the rider's own.
  for (int rider = 1; rider <= kRiderCount; ++rider) {
    display.setTextColour(rider);
    display.printText(kRiderNames[static_cast<std::size_t>(rider)]);
    for (int colour = 1; colour <= kDeathColourCount; ++colour) {
      display.setTextColumn(kDeathColumnWidth * colour);
      display.setTextColour(colour);
      display.printNumber(session.deathTally.at(rider, colour));
    }
    display.printText("", TextEnding::NewLine);
  }

  display.printText("", TextEnding::NewLine);
  display.setTextColour(kHeadingColour);
  display.printText("PRESS A KEY.", TextEnding::NewLine);
}

// Any key will do, an extended one included, and it is used up. Sleeps on the keyboard
// between looks rather than polling flat out.
void waitForAnyKey(Keyboard& keyboard) {
  while (keyboard.pollKey().empty()) keyboard.waitForTypedKey();
}

}  // namespace

void showRoundReport(Game& game) {
  Display& display = game.display;
  GameSession& session = game.session;

  display.clearScreen();
  // Undoes the round's whitened riders, greyed walls and the flash.
  applyColourTable(display);
  if (session.roundWinner != kNoRider) ++session.wins[session.roundWinner];

  const WinnerLine& winner = kWinnerLines[static_cast<std::size_t>(session.roundWinner)];
  display.setTextColour(winner.colour);
  display.printText("ROUND WON BY ");
  display.printText(winner.text, TextEnding::NewLine);

  printStatistics(display, session);
  waitForAnyKey(game.keyboard);
  display.clearScreen();
}

}  // namespace korva

// The report after each round: the winner, the wins and who was eliminated by whom.
#include "screens/round_report.h"

#include <array>
#include <string>
#include <string_view>

#include "core/colour_table.h"
#include "core/rider_table.h"

namespace korva {
namespace {

constexpr int kHeadingColour = colour::kWhite;
constexpr int kColumnHeadColour = colour::kGrey;
constexpr int kStatisticsRow = 3;
constexpr int kColumnHeadRow = 9;
// The death columns start at 12, 24, ..., 60: wide enough for any count's field.
constexpr int kDeathColumnWidth = 12;

struct WinnerLine {
  std::string text;
  int colour;
};

WinnerLine winnerLine(int winner) {
  if (winner == kNoRider) return {"NOBODY ... THE ROUND IS A DRAW!", colour::kGrey};
  return {std::string{riderName(winner)} + "!", riderColour(winner)};
}

// The head of death column c: "BY" and what the riders of that column ran into.
std::string columnHead(int deathColour) {
  if (deathColour == colour::kWhite) return "BY WALLS";
  return "BY " + std::string{riderName(deathColour)};
}

void printStatistics(TextGrid& text, const GameSession& session) {
  text.setPosition(kStatisticsRow, 1);
  text.setColour(kHeadingColour);
  text.print("GAME STATISTICS", TextEnding::NewLine);
  text.print("", TextEnding::NewLine);
  text.print("WINS:", TextEnding::NewLine);
  for (int rider = 1; rider <= kRiderCount; ++rider) {
    text.setColour(riderColour(rider));
    text.printNumber(session.wins[rider],
                     rider < kRiderCount ? TextEnding::NextZone : TextEnding::NewLine);
  }

  text.print("", TextEnding::NewLine);
  text.setColour(kHeadingColour);
  text.print("DEATHS", TextEnding::NewLine);
  text.setColour(kColumnHeadColour);
  text.print("COLOUR", TextEnding::NewLine);
  for (int met = 1; met <= kDeathColourCount; ++met) {
    text.setPosition(kColumnHeadRow, kDeathColumnWidth * met);
    text.print(columnHead(met), TextEnding::NewLine);
  }

  // Counts take the colour of what the rider ran into; only the name is in the rider's own.
  for (int rider = 1; rider <= kRiderCount; ++rider) {
    text.setColour(riderColour(rider));
    text.print(riderName(rider));
    for (int met = 1; met <= kDeathColourCount; ++met) {
      text.setColumn(kDeathColumnWidth * met);
      text.setColour(met);
      text.printNumber(session.deathTally.at(rider, met));
    }
    text.print("", TextEnding::NewLine);
  }

  text.print("", TextEnding::NewLine);
  text.setColour(kHeadingColour);
  text.print("PRESS A KEY.", TextEnding::NewLine);
}

// Any key will do, an extended one included, and it is used up. Sleeps on the keyboard
// between looks rather than polling flat out.
void waitForAnyKey(Keyboard& keyboard) {
  while (keyboard.pollKey().empty()) keyboard.waitForTypedKey();
}

}  // namespace

void showRoundReport(Game& game) {
  Display& display = game.play.display;
  GameSession& session = game.play.session;

  display.clearScreen();
  // Undoes the round's whitened riders, greyed walls and the flash.
  applyColourTable(display.frame);
  if (session.roundWinner != kNoRider) ++session.wins[session.roundWinner];

  const WinnerLine winner = winnerLine(session.roundWinner);
  display.text.setColour(winner.colour);
  display.text.print("ROUND WON BY ");
  display.text.print(winner.text, TextEnding::NewLine);

  printStatistics(display.text, session);
  waitForAnyKey(game.keyboard);
  display.clearScreen();
}

}  // namespace korva

// The title screen: banners, credit line, key legend, and a wait for a key.
#include "screens/title.h"

#include <cstddef>

#include "core/colour_table.h"
#include "screens/title_art.h"

namespace korva {
namespace {

constexpr int kRampLength = 10;
constexpr int kRampRed = 18;
constexpr int kRampBlueStep = 3;
// Entries 11..15 take the colour table's first five, so the legend's keys show in the riders'
// colours.
constexpr int kFirstBorrowedEntry = kRampLength + 1;
constexpr int kBorrowedEntries = 5;

void loadTitlePalette(Framebuffer& frame) {
  for (int i = 1; i <= kRampLength; ++i) {
    frame.setPaletteEntry(i, colourValue({kRampRed, 0, kRampBlueStep * i}));
  }
  for (int i = 0; i < kBorrowedEntries; ++i) {
    frame.setPaletteEntry(kFirstBorrowedEntry + i, colourValue(tableColour(1 + i)));
  }
}

void printLine(TextGrid& text, int colour, std::string_view art) {
  text.setColour(colour);
  text.print(title_art::toCodePage(art), TextEnding::NewLine);
}

void printEmptyLines(TextGrid& text, int count) {
  for (int i = 0; i < count; ++i) text.print("", TextEnding::NewLine);
}

}  // namespace

void showTitle(Game& game) {
  drawTitle(game);
  // The key that ends the wait stays queued: the first round's first poll acts on it.
  game.keyboard.waitKey();
}

void drawTitle(Game& game) {
  Display& display = game.play.display;
  display.setMode(DisplayMode::Graphics640x480);
  loadTitlePalette(display.frame);
  TextGrid& text = display.text;

  // Every stored row twice: the letters stand ten text rows tall, one ramp step per row.
  for (std::size_t k = 0; k < title_art::kUpperBanner.size(); ++k) {
    const int firstColour = 2 * static_cast<int>(k) + 1;
    printLine(text, firstColour, title_art::kUpperBanner[k]);
    printLine(text, firstColour + 1, title_art::kUpperBanner[k]);
  }
  printEmptyLines(text, 1);

  for (std::size_t k = 0; k < title_art::kLowerBanner.size(); ++k) {
    printLine(text, title_art::kLowerBannerColours[k], title_art::kLowerBanner[k]);
  }
  printEmptyLines(text, 2);

  printLine(text, title_art::kCreditColour, title_art::kCreditLine);
  printEmptyLines(text, 1);

  for (std::size_t i = 0; i < title_art::kLegend.size(); ++i) {
    const title_art::LegendPiece& piece = title_art::kLegend[i];
    const bool endsRow =
        i + 1 == title_art::kLegend.size() || title_art::kLegend[i + 1].row != piece.row;
    text.setColour(piece.colour);
    text.print(title_art::toCodePage(piece.art), endsRow ? TextEnding::NewLine : TextEnding::None);
  }
}

}  // namespace korva

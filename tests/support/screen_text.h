// Reads the text grid back from the framebuffer cell by cell, and catches the screen at the
// moment the program starts waiting for a key.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/font.h"
#include "platform/headless/scripted_keyboard.h"
#include "support/pictures.h"

namespace korva::screen_text {

using pictures::Picture;

inline constexpr int kNoInk = 0;
inline constexpr int kMixedInk = -1;

// One 8 x 16 cell: which of its pixels are not index 0, and their colour.
struct Cell {
  FontGlyph ink{};
  int colour = kNoInk;  // kMixedInk when the ink is of several colours

  bool blank() const { return ink == FontGlyph{}; }
  bool shows(std::uint8_t code) const { return ink == cp437Font()[code]; }
  // The code page 437 character the ink matches (the lowest of equal glyphs), if any.
  std::optional<int> code() const {
    for (int c = 0; c < 256; ++c) {
      if (shows(static_cast<std::uint8_t>(c))) return c;
    }
    return std::nullopt;
  }
};

// Rows and columns count from 1, as the program's own do.
inline Cell readCell(const Picture& picture, int row, int column) {
  Cell cell;
  const int left = (column - 1) * kTextCellWidth;
  const int top = (row - 1) * kTextCellHeight;
  for (int y = 0; y < kTextCellHeight; ++y) {
    for (int x = 0; x < kTextCellWidth; ++x) {
      const int index =
          picture
              .pixels[static_cast<std::size_t>(top + y) * static_cast<std::size_t>(picture.width) +
                      static_cast<std::size_t>(left + x)];
      if (index == 0) continue;
      cell.ink[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> x);
      cell.colour = cell.colour == kNoInk || cell.colour == index ? index : kMixedInk;
    }
  }
  return cell;
}

inline bool rowIsBlank(const Picture& picture, int row) {
  for (int column = 1; column <= picture.width / kTextCellWidth; ++column) {
    if (!readCell(picture, row, column).blank()) return false;
  }
  return true;
}

// A keyboard that photographs the screen the first time the program looks at it (a poll or a
// wait), then answers from a scripted keyboard. It also stops a program that polls on and on
// without ever waiting, which on a real keyboard would spin a core.
class WatchingKeyboard final : public Keyboard {
 public:
  WatchingKeyboard(ScriptedKeyboard& keys, const Display& display)
      : keys_(keys), display_(display) {}

  static constexpr long kSpinLimit = 1000;

  std::string pollKey() override {
    look();
    if (++pollsSinceWait_ > kSpinLimit) {
      spun_ = true;
      throw ScriptExhausted{};
    }
    return keys_.pollKey();
  }
  void waitKey() override {
    look();
    pollsSinceWait_ = 0;
    keys_.waitKey();
  }
  void waitForTypedKey() override {
    look();
    pollsSinceWait_ = 0;
    keys_.waitForTypedKey();
  }
  void discardTypedKeys() override { keys_.discardTypedKeys(); }

  // The screen as the program left it when it first turned to the keyboard.
  const std::optional<Picture>& seen() const { return seen_; }
  // Ready to photograph the next screen.
  void forget() { seen_.reset(); }
  // Whether the program was stopped for polling without a pause.
  bool spun() const { return spun_; }

 private:
  void look() {
    if (!seen_) seen_ = Picture(display_.frame);
  }
  ScriptedKeyboard& keys_;
  const Display& display_;
  std::optional<Picture> seen_;
  long pollsSinceWait_ = 0;
  bool spun_ = false;
};

}  // namespace korva::screen_text

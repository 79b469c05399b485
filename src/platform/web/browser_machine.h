// The machine in a web page: its canvas, its key events, its animation frames as the clock's
// and the picture's pace, and its Web Audio sound.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "platform/machine.h"
#include "platform/web/browser_platform.h"

namespace korva {

class BrowserMachine final : public Machine {
 public:
  // The page showing `screen`; the keys a player chose become the game's by `keys`, when given;
  // `afterEachWait`, when given, is called each time a wait hands the game back from the page.
  explicit BrowserMachine(Display& screen, const KeyTranslation* keys = nullptr,
                          std::function<void()> afterEachWait = {})
      : browser_(screen.frame, keys) {
    browser_.services().setAfterEachWait(std::move(afterEachWait));
  }

  Keyboard& keyboard() override { return browser_.services(); }
  Clock& clock() override { return browser_.services(); }
  Presentation& presentation() override { return browser_.services(); }
  ToneGenerator& tones() override { return tones_; }
  ToneOutput* sound() override { return &browser_.services(); }
  bool attended() const override { return true; }
  SeekBar* seekBar() override { return &browser_.services(); }
  // The page's wait, which the network waits in too.
  PageWait& pageWait() { return browser_.services(); }
  // The page keeps the last picture behind its end line: nothing to give back to a desktop.

 private:
  BrowserPlatform browser_;
  QueuedToneGenerator tones_{browser_.services(), browser_.services()};
};

// Every machine it opens is the page (at any pace: a page keeps real time), its chosen keys
// turned into the game's by `keys` when given.
inline MachineFactory browserMachines(const KeyTranslation* keys = nullptr,
                                      std::function<void()> afterEachWait = {}) {
  return [keys, afterEachWait](Pace, Display& screen) {
    return std::make_unique<BrowserMachine>(screen, keys, afterEachWait);
  };
}

}  // namespace korva

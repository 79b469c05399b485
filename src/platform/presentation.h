// Waiting for the screen to catch up: a picture that must be seen, such as one value of a
// count-up or one grey of a fade, is held until the screen has shown it. And the machine's own
// notes shown over the picture, never in it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace korva {

// The notes' usual colour, 0xRRGGBB: the game's bright yellow.
inline constexpr std::uint32_t kNoteColour = 0xFFFF55;

// One line of a note: ASCII text, in a colour of its own (0xRRGGBB).
// Plain text is a line in the usual colour.
struct NoteLine {
  NoteLine() = default;
  NoteLine(std::string line, std::uint32_t ink = kNoteColour)
      : text(std::move(line)), colour(ink) {}
  NoteLine(const char* line, std::uint32_t ink = kNoteColour) : text(line), colour(ink) {}

  std::string text;
  std::uint32_t colour = kNoteColour;
  friend bool operator==(const NoteLine&, const NoteLine&) = default;
};

class Presentation {
 public:
  virtual ~Presentation() = default;
  // Returns once the picture as it stands now has been shown at least once: at once where
  // showing is immediate (headless), at the next display refresh in a window.
  virtual void waitUntilShown() = 0;
  // Notes of the machine's own, not the game's (a machine the session waits for, one that
  // left), shown over the picture's lower edge where it is presented, the last line lowest, and
  // never drawn into the framebuffer, whose every pixel is the game's; none takes them away.
  // Where nothing is presented, nothing shows.
  virtual void showNotes(const std::vector<NoteLine>& notes) { (void)notes; }
  // The meter: lines of figures shown above the notes only while the player has switched it on
  // (F3 in a window; F3 or the Meter button in the page). None: nothing to show, switched on or
  // not.
  virtual void showMeter(const std::vector<NoteLine>& lines) { (void)lines; }
  // A note of one line in the usual colour; empty takes the notes away.
  void showNote(const std::string& note) {
    showNotes(note.empty() ? std::vector<NoteLine>{} : std::vector<NoteLine>{{note}});
  }
  // Whether the game is being played from now on (every key is the game's) or waits between
  // plays (the title, a report, a message), for a machine that gives its player's keys other
  // uses while the game waits: a page lets Tab move between its controls then.
  virtual void setPlaying(bool playing) { (void)playing; }
};

// Marks the game as played for as long as it lives, however the play ends.
class PlayingMark {
 public:
  explicit PlayingMark(Presentation& presentation) : presentation_(presentation) {
    presentation_.setPlaying(true);
  }
  PlayingMark(const PlayingMark&) = delete;
  PlayingMark& operator=(const PlayingMark&) = delete;
  ~PlayingMark() { presentation_.setPlaying(false); }

 private:
  Presentation& presentation_;
};

// Keeps the picture as it is until the deadline and until it has been shown, whichever is later.
inline void holdPicture(Clock& clock, Presentation& presentation, Instant deadline) {
  clock.sleepUntil(deadline);
  presentation.waitUntilShown();
}

}  // namespace korva

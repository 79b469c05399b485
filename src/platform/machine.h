// One machine the game runs on, as a backend gives it: the keys of whoever sits at it, the
// clock, the wait for a picture to be shown and the sound, the display the run draws on shown
// where the machine shows pictures, and the network where the backend has one. Every kind of
// run is written once against these; a new backend is a folder under platform/ and a factory
// that makes its Machine.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/network_access.h"
#include "platform/presentation.h"
#include "platform/seek_bar.h"
#include "platform/tone_generator.h"

namespace korva {

// The pace a run asks of its machine: a window or a page always keep real time; a machine with
// nobody watching runs as fast as it can unless the run must keep real time (network play).
enum class Pace { AsFastAsItCan, RealTime };

class Machine {
 public:
  virtual ~Machine() = default;

  // The keys of whoever sits at the machine (on a headless one, nobody's).
  virtual Keyboard& keyboard() = 0;
  virtual Clock& clock() = 0;
  virtual Presentation& presentation() = 0;
  // The tones on the machine's own clock.
  virtual ToneGenerator& tones() = 0;
  // Where tones sound, for a run that times them on a clock of its own; none: silent.
  virtual ToneOutput* sound() = 0;
  // Where a replay's places are shown and picked beside the picture; none where the machine
  // has no such bar (a window shows where a replay stands in its notes instead).
  virtual SeekBar* seekBar() { return nullptr; }
  // Whether a player watches: a replay is then paced as it was played, the player's Escape
  // ends it, and each round's line is told as soon as it is known.
  virtual bool attended() const = 0;
  // A window's waits must keep its events going: a run that waits on something else (the
  // network) waits in slices of this length.
  virtual std::optional<Duration> serviceSlice() const { return std::nullopt; }
  // The run is over: the screen goes back to what the machine showed before (a desktop's own
  // picture for a full-screen window; a page keeps the last picture).
  virtual void leave() {}
};

// Opens the backend's machine at the pace the run needs, showing `screen`: the display the run
// draws on, which the run keeps for longer than the machine.
// Throws std::runtime_error, with the reason, when it cannot (no display to open a window on).
using MachineFactory = std::function<std::unique_ptr<Machine>(Pace, Display& screen)>;

// What the program picks: the machine it runs on, and the network where it has one. The
// network is opened by the run that needs it, before the machine (a refused connection opens
// no window).
struct Backend {
  MachineFactory openMachine;
  NetworkAccess* network = nullptr;
};

}  // namespace korva

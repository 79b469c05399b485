// A bar beside the picture that shows where a replay stands and takes a place the player picks
// on it: the page's, under its picture. Places are counted from 0; marks stand at places (where
// rounds begin) in colours of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace korva {

class SeekBar {
 public:
  struct Mark {
    long at = 0;
    std::uint32_t colour = 0;  // 0xRRGGBB
    friend bool operator==(const Mark&, const Mark&) = default;
  };
  struct Place {
    long at = 0;
    bool paused = false;
    double speed = 0;  // times as fast as it was played; 0 before anything was told
    // The picture is that of place `at`: not while a round's arena goes up or it is settled,
    // nor at the title.
    bool settled = false;
    friend bool operator==(const Place&, const Place&) = default;
  };

  virtual ~SeekBar() = default;
  // The replay's places, 0 to `length` - 1, and its marks; told again when the marks change.
  virtual void showLength(long length, std::span<const Mark> marks) = 0;
  virtual void showPlace(const Place& place) = 0;
  // Places up to `through` have been checked ahead: going to any of them is quick.
  virtual void showChecked(long through) = 0;
  // The place the player last picked on the bar, once: nothing when none was picked since.
  virtual std::optional<long> takePick() = 0;
  // The replay is over: the bar goes.
  virtual void close() = 0;
};

}  // namespace korva

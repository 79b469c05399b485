// The place a joining desktop had in a network session, kept so that the machine started again
// with the same --join and --code (its link was cut, its process killed) comes back to it: the
// token the host handed it, in a small file of the user's own (readable by nobody else) in the
// state folder, one file for each session and machine. A joiner holds its file locked while it
// runs, so a second joiner of the same session on this machine takes a file of its own and
// comes as a machine of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "net/wire.h"

namespace korva {

// A place's file is kept this long since it was last written, and then cleared away.
inline constexpr std::chrono::hours kPlaceFileKept{24};
// No more machines of one session are looked for on one desktop.
inline constexpr int kMostPlacesOfASession = 8;

class KeptPlace {
 public:
  // The place of a session at `host`:`port` with `code`: the first of its files in `folder` that
  // no running joiner holds, made if need be (and the folder with it), with the token it holds,
  // if any. None when no file can be had; the machine then joins as a new one, and keeps nothing.
  static std::optional<KeptPlace> take(const std::filesystem::path& folder, const std::string& host,
                                       std::uint16_t port, std::uint64_t code);
  KeptPlace(KeptPlace&& other) noexcept;
  KeptPlace& operator=(KeptPlace&& other) noexcept;
  KeptPlace(const KeptPlace&) = delete;
  ~KeptPlace();

  const SeatToken& token() const { return token_; }
  // The host handed this machine `token`: kept for coming back. An empty one clears it.
  void keep(const SeatToken& token);
  // The session is over: nothing to come back to.
  void forget();

 private:
  KeptPlace(int handle, std::filesystem::path file, SeatToken token);

  int handle_;
  std::filesystem::path file_;
  SeatToken token_;
};

// Where places are kept: $XDG_STATE_HOME/korva/places, or ~/.local/state/korva/places; empty
// when neither variable says.
std::filesystem::path placesFolder(const std::optional<std::string>& stateHome,
                                   const std::optional<std::string>& home);
// The same from this process's environment.
std::filesystem::path processPlacesFolder();

}  // namespace korva

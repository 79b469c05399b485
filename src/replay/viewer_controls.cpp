// The viewer's keys, moves and bar.
#include "replay/viewer_controls.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/key_texts.h"

namespace korva {
namespace {

struct CommandKey {
  std::string_view key;
  ViewerCommand command;
};

constexpr std::array kCommandKeys{
    CommandKey{" ", ViewerCommand::PauseOrGo},
    CommandKey{keys::kLeft, ViewerCommand::SkipBack},
    CommandKey{keys::kRight, ViewerCommand::SkipForward},
    CommandKey{keys::kShiftLeft, ViewerCommand::RoundBack},
    CommandKey{keys::kShiftRight, ViewerCommand::RoundForward},
    CommandKey{",", ViewerCommand::StepBack},
    CommandKey{".", ViewerCommand::StepForward},
    CommandKey{"[", ViewerCommand::Slower},
    CommandKey{"]", ViewerCommand::Faster},
    CommandKey{keys::kHome, ViewerCommand::ToStart},
    CommandKey{keys::kEscape, ViewerCommand::End},
};

// The gauge's cells: code page 437's full block for what has been played, its light shade for
// what is to come.
constexpr int kGaugeCells = 16;
constexpr char kPlayedCell = '\xDB';
constexpr char kComingCell = '\xB0';

// Minutes, seconds and hundredths of `places` steps at a hundred a second.
std::string clockText(long places) {
  const long hundredths = places;
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld.%02ld", hundredths / 6000, hundredths / 100 % 60,
                hundredths % 100);
  return text;
}

}  // namespace

std::optional<ViewerCommand> viewerCommandFor(std::string_view key) {
  for (const CommandKey& entry : kCommandKeys) {
    if (key == entry.key) return entry.command;
  }
  return std::nullopt;
}

double speedFactor(int speed) {
  const int held = std::clamp(speed, kSlowestSpeed, kFastestSpeed);
  return held >= 0 ? static_cast<double>(1 << held) : 1.0 / static_cast<double>(1 << -held);
}

std::string speedText(int speed) {
  const int held = std::clamp(speed, kSlowestSpeed, kFastestSpeed);
  if (held >= 0) return std::to_string(1 << held) + "X";
  return "1/" + std::to_string(1 << -held) + "X";
}

ViewerMove applyCommand(ViewerCommand command, ViewerSettings& settings,
                        const ReplayTimeline& timeline, long at) {
  switch (command) {
    case ViewerCommand::PauseOrGo:
      settings.paused = !settings.paused;
      return {};
    case ViewerCommand::SkipBack:
      return {timeline.skipBack(at)};
    case ViewerCommand::SkipForward:
      return {timeline.skipForward(at)};
    case ViewerCommand::RoundBack:
      return {timeline.roundBack(at)};
    case ViewerCommand::RoundForward:
      return {timeline.roundForward(at)};
    case ViewerCommand::StepBack:
    case ViewerCommand::StepForward: {
      // A step shown is a still picture: a replay that plays is paused where it stands first.
      if (!settings.paused) {
        settings.paused = true;
        return {};
      }
      const long step = command == ViewerCommand::StepBack ? -1 : 1;
      return {std::clamp(at + step, 0L, std::max(0L, timeline.last()))};
    }
    case ViewerCommand::Slower:
      settings.speed = std::max(kSlowestSpeed, settings.speed - 1);
      return {};
    case ViewerCommand::Faster:
      settings.speed = std::min(kFastestSpeed, settings.speed + 1);
      return {};
    case ViewerCommand::ToStart:
      return {0};
    case ViewerCommand::End:
      return {std::nullopt, true};
  }
  return {};
}

std::string viewerBar(const ViewerSettings& settings, const ReplayTimeline& timeline, long at) {
  std::string bar = settings.paused ? "PAUSED  " : "";
  const long last = std::max(1L, timeline.last());
  const long played = std::clamp(at, 0L, last) * kGaugeCells / last;
  bar += std::string(static_cast<std::size_t>(played), kPlayedCell);
  bar += std::string(static_cast<std::size_t>(kGaugeCells - played), kComingCell);
  bar += "  " + clockText(at) + " / " + clockText(timeline.last());
  if (!timeline.empty()) {
    bar += "  ROUND " + std::to_string(timeline.place(at).round) + " OF " +
           std::to_string(timeline.rounds());
  }
  bar += "  " + speedText(settings.speed);
  return bar;
}

}  // namespace korva

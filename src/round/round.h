// One round from set-up to settlement: the step loop, the steering keys and Escape.
#pragma once

#include <array>
#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/game.h"
#include "platform/key_texts.h"

namespace korva {

// Steps per second of a round.
inline constexpr int kStepsPerSecond = 100;
inline constexpr Duration kStepLength = Duration{std::chrono::seconds{1}} / kStepsPerSecond;

struct SteeringKey {
  std::string_view text;
  int rider;
  Heading heading;
};

// Four keys per rider. A key steers only when its whole text matches byte for byte: "W" (Shift
// or Caps Lock) and a lone "H" steer nothing. The arrows are extended keys, code 0 first.
inline constexpr std::array<SteeringKey, 16> SteeringKeyTable{{
    {"w", 1, Heading::Up},
    {"d", 1, Heading::Right},
    {"s", 1, Heading::Down},
    {"a", 1, Heading::Left},
    {"i", 2, Heading::Up},
    {"l", 2, Heading::Right},
    {"k", 2, Heading::Down},
    {"j", 2, Heading::Left},
    {keys::kUp, 3, Heading::Up},
    {keys::kRight, 3, Heading::Right},
    {keys::kDown, 3, Heading::Down},
    {keys::kLeft, 3, Heading::Left},
    {"8", 4, Heading::Up},
    {"6", 4, Heading::Right},
    {"5", 4, Heading::Down},
    {"4", 4, Heading::Left},
}};

// What one key did to the round.
enum class KeyEffect {
  None,     // the empty text, or a key that steers nobody
  Steered,  // a rider took the heading and is a person's from now on
  Escape,   // the player asked to end the game
};

// How a step ended.
enum class StepOutcome {
  RoundGoesOn,
  RoundOver,      // three or four riders are out: the round is settled next
  EscapePressed,  // before any rider moved
};

// Where a round's keys come from, one per step: the keyboard as it is typed, a recording as it
// was played, or several machines as one keyboard.
class StepKeys {
 public:
  virtual ~StepKeys() = default;
  // The keys of step `step` (counted from 0 in each round), applied in this order: at most one,
  // or on several machines at most one each, in the machines' order.
  virtual std::vector<std::string> keysForStep(long step) = 0;
  // Told after each step that was played to its end, so not after one that Escape ended.
  virtual void stepPlayed(long /*step*/) {}
  // Riders that go back to the computer pilot at the start of step `step`, before its keys: a
  // network session's riders whose machine left. Asked before keysForStep.
  virtual std::vector<int> ridersBackToPilot(long /*step*/) { return {}; }
  // Told once the round's last step is played, as its settlement begins.
  virtual void settlementBegins() {}
};

// The round key a typed text stands for: the left and right arrows with Shift (which only a
// replay's viewer tells apart) are the arrows themselves; every other text is itself.
std::string_view roundKeyFor(std::string_view typed);

// One poll of the keyboard a step, as the player types.
class KeyboardStepKeys final : public StepKeys {
 public:
  explicit KeyboardStepKeys(Keyboard& keyboard) : keyboard_(keyboard) {}
  std::vector<std::string> keysForStep(long) override {
    const std::string key = keyboard_.pollKey();
    if (key.empty()) return {};
    return {std::string{roundKeyFor(key)}};
  }

 private:
  Keyboard& keyboard_;
};

// How a round ended: played out and settled, or ended by Escape before any rider moved in its
// step (and so not settled).
enum class RoundEnd { PlayedOut, Escaped };

// Set-up, steps paced at kStepsPerSecond until three or four riders are out, then settlement;
// or until Escape.
RoundEnd playRound(Game& game, StepKeys& keys);
// The same from a round under way: the steps from where its state stands (a replay taken back
// to a capture of it), then settlement; a round whose last step is played is settled at once.
RoundEnd continueRound(Game& game, StepKeys& keys);
// The same with the keyboard's keys.
RoundEnd playRound(Game& game);
void setUpRound(Game& game);
// One step, unpaced, with the keys of this step: the keys first, in order, then riders 1..4 in
// order, then the readouts of the riders that moved.
StepOutcome playStep(Game& game, std::span<const std::string> keys);
// The same with one key, or none for the empty text.
StepOutcome playStep(Game& game, std::string_view key);
// A key and the machine it was typed on, in a round several machines play.
struct MachineKey {
  int machine;
  std::string_view key;
};
// The same as playStep with these keys, each steering key also noting its machine as the one
// steering its rider.
StepOutcome playStep(Game& game, std::span<const MachineKey> keys);
// A steering key sets its rider's heading and hands it to a person. No key is refused.
KeyEffect applyKey(RoundState& round, std::string_view key);
// Hands a rider back to the computer pilot for the rest of the round, as when the machine of
// the person steering it leaves a network session.
void returnToPilot(RoundState& round, int rider);
// Hands back to the pilot every rider `machine`'s keys steered last, as when it leaves at the
// start of a step, before that step's keys. Returns the riders handed back.
RiderTable<bool> returnToPilotFrom(RoundState& round, int machine);
// A key that does something in a round: a steering key or Escape.
bool isRoundKey(std::string_view key);
// Whether the round is over, to be settled: three or four riders are out.
bool roundIsOver(const RoundState& round);

}  // namespace korva

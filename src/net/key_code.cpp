// Round keys and their codes.
#include "net/key_code.h"

#include <cassert>

#include "platform/keyboard.h"
#include "round/round.h"

namespace korva {
namespace {

// Turns key texts into codes and back by place in SteeringKeyTable: entry i has code i + 1, which
// leaves 0 for no key. The assertion ties Escape's code to the table's size, so 16 entries take 1
// to 16.
static_assert(SteeringKeyTable.size() + 1 == kEscapeCode);

}  // namespace

KeyCode roundKeyCode(std::string_view key) {
  if (key == keys::kEscape) return kEscapeCode;
  for (std::size_t i = 0; i < SteeringKeyTable.size(); ++i) {
    if (SteeringKeyTable[i].text == key) return static_cast<KeyCode>(i + 1);
  }
  return kNoKey;
}

std::string_view roundKeyText(KeyCode code) {
  assert(code <= kLargestKeyCode);
  if (code == kNoKey) return {};
  if (code == kEscapeCode) return keys::kEscape;
  return SteeringKeyTable[static_cast<std::size_t>(code - 1)].text;
}

std::optional<int> riderSteeredBy(KeyCode code) {
  // Codes from Escape's upward stop here, before they could index past the table.
  if (code == kNoKey || code >= kEscapeCode) return std::nullopt;
  return SteeringKeyTable[static_cast<std::size_t>(code - 1)].rider;
}

}  // namespace korva

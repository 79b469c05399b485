// Chosen keys back to the game's.
#include "platform/chosen_keys.h"

#include <algorithm>

namespace korva {
namespace {

// Two zero bytes: a key text otherwise holds one character, or the extended keys' zero and one
// more.
constexpr std::string_view kPositionMark{"\0\0", 2};

}  // namespace

bool isKeyPosition(std::string_view position) {
  return std::find(std::begin(kKeyPositions), std::end(kKeyPositions), position) !=
         std::end(kKeyPositions);
}

std::string positionKeyText(std::string_view position) {
  return std::string{kPositionMark} + std::string{position};
}

std::optional<std::string_view> positionOfKeyText(std::string_view text) {
  if (!text.starts_with(kPositionMark)) return std::nullopt;
  const std::string_view position = text.substr(kPositionMark.size());
  if (!isKeyPosition(position)) return std::nullopt;
  return position;
}

KeyTranslation::KeyTranslation(KeyReading reading, std::vector<ChosenKey> chosen,
                               std::vector<std::string> gameKeys)
    : reading_(reading), chosen_(std::move(chosen)), gameKeys_(std::move(gameKeys)) {}

const ChosenKey* KeyTranslation::chosen(std::string_view key) const {
  for (const ChosenKey& entry : chosen_) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

bool KeyTranslation::isGameKey(std::string_view text) const {
  return std::find(gameKeys_.begin(), gameKeys_.end(), text) != gameKeys_.end();
}

std::string KeyTranslation::typed(std::string text) const {
  // Shift with an arrow is that arrow to a round: it goes where the arrow goes, and stays the
  // shifted arrow (a replay's viewer's key) only where the arrow stays itself.
  if (text == keys::kShiftLeft || text == keys::kShiftRight) {
    const std::string arrow{text == keys::kShiftLeft ? keys::kLeft : keys::kRight};
    std::string translated = typed(arrow);
    return translated == arrow ? text : translated;
  }
  if (reading_ == KeyReading::ByCharacter) {
    if (const ChosenKey* entry = chosen(text)) return entry->gameText;
  }
  if (isGameKey(text)) return std::string{keys::kSetAside};
  return text;
}

std::optional<std::string> KeyTranslation::wentDown(std::optional<std::string_view> position,
                                                    std::optional<std::string> text) const {
  if (reading_ != KeyReading::ByPosition) return std::nullopt;
  if (position) {
    if (const ChosenKey* entry = chosen(*position)) return entry->gameText;
  }
  if (text) return typed(std::move(*text));
  // A key of its own place that nobody chose: a key press still, steering nobody.
  if (position) return std::string{keys::kSetAside};
  return std::nullopt;
}

}  // namespace korva

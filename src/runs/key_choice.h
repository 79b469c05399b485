// `korva --keys`: each rider's keys asked for in turn on the game's own screen, read as they will
// be played (by the character a key types, or by its place on the keyboard), with the keys so
// far shown beside the one asked for. Enter keeps the key shown, Backspace goes back one,
// Escape leaves without saving; a key another rider has already is refused on the spot.
#pragma once

#include <optional>
#include <string_view>

#include "platform/chosen_keys.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "settings/player_settings.h"

namespace korva {

// The platform edge's translation while keys are chosen by position: every key with a place
// types that place (positionKeyText), every other key what it types.
KeyTranslation positionNaming();

// Asks on `display` and `keyboard`, from `current`. `edge` is the translation the keyboard's
// keys pass through: it is set to read them as they are asked for (as typed by character,
// positionNaming by position) and put back before this returns. `keptIn` names the file the keys
// go to, for the screen. Returns the settings chosen (the volume as it was), or nothing when
// the player left with Escape.
std::optional<PlayerSettings> chooseKeys(Display& display, Keyboard& keyboard, KeyTranslation& edge,
                                         const PlayerSettings& current, std::string_view keptIn);

}  // namespace korva

// The key texts, said once for every keyboard backend, the round's steering keys and the
// recording file: as a classic PC keyboard buffer gives them, one character as typed, or for an
// extended key the character 0 followed by its scan-code character.
#pragma once

#include <string>
#include <string_view>

namespace korva {

// A key text as a constant: it fits constant tables (as a string_view) and goes wherever a
// key's text is wanted (as a std::string).
class KeyText {
 public:
  explicit constexpr KeyText(std::string_view text) : text_(text) {}
  constexpr operator std::string_view() const { return text_; }
  operator std::string() const { return std::string{text_}; }
  friend constexpr bool operator==(std::string_view text, KeyText key) { return text == key.text_; }

 private:
  std::string_view text_;
};

namespace keys {

inline constexpr KeyText kEscape{std::string_view{"\x1b"}};
inline constexpr KeyText kEnter{std::string_view{"\r"}};
inline constexpr KeyText kBackspace{std::string_view{"\b"}};
inline constexpr KeyText kTab{std::string_view{"\t"}};

inline constexpr KeyText kUp{std::string_view{"\0H", 2}};
inline constexpr KeyText kRight{std::string_view{"\0M", 2}};
inline constexpr KeyText kDown{std::string_view{"\0P", 2}};
inline constexpr KeyText kLeft{std::string_view{"\0K", 2}};
// Shift with the left or right arrow: the codes a PC gives those arrows with Ctrl. Only a
// replay's viewer tells them apart from the plain arrows (a whole round back or on); to a round
// they are the arrows themselves (round/round.h: roundKeyFor).
inline constexpr KeyText kShiftLeft{std::string_view{"\0s", 2}};
inline constexpr KeyText kShiftRight{std::string_view{"\0t", 2}};
inline constexpr KeyText kHome{std::string_view{"\0G", 2}};
inline constexpr KeyText kEnd{std::string_view{"\0O", 2}};
inline constexpr KeyText kPageUp{std::string_view{"\0I", 2}};
inline constexpr KeyText kPageDown{std::string_view{"\0Q", 2}};
inline constexpr KeyText kInsert{std::string_view{"\0R", 2}};
inline constexpr KeyText kDelete{std::string_view{"\0S", 2}};
inline constexpr KeyText kF1{std::string_view{"\0;", 2}};
inline constexpr KeyText kF2{std::string_view{"\0<", 2}};
inline constexpr KeyText kF3{std::string_view{"\0=", 2}};
inline constexpr KeyText kF4{std::string_view{"\0>", 2}};
inline constexpr KeyText kF5{std::string_view{"\0?", 2}};
inline constexpr KeyText kF6{std::string_view{"\0@", 2}};
inline constexpr KeyText kF7{std::string_view{"\0A", 2}};
inline constexpr KeyText kF8{std::string_view{"\0B", 2}};
inline constexpr KeyText kF9{std::string_view{"\0C", 2}};
inline constexpr KeyText kF10{std::string_view{"\0D", 2}};

// A key press that means nothing to the game: a key of the game's own that the player's chosen
// keys moved elsewhere. It still carries on from the title or a report, as any key does.
inline constexpr KeyText kSetAside{std::string_view{"\0\xff", 2}};

}  // namespace keys
}  // namespace korva

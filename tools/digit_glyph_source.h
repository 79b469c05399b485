// The digit pictures as text (assets/digits.txt): one 8 x 16 character map per digit, turned
// into the image records and glyph files the game loads.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korva {

// A digit's picture: 16 rows of 8 colour indices, row by row.
using DigitPicture = std::array<std::uint8_t, 8 * 16>;
using DigitPictures = std::array<DigitPicture, 10>;

// What each character of a picture row stands for.
inline constexpr char kPictureBackground = '.';  // colour 0
inline constexpr char kPictureFace = '#';        // the bright face of a stroke
inline constexpr char kPictureShade = '+';       // the dark shade beside it

// The text holds a "digit k" line for each k = 0..9, each followed by its 16 rows; blank
// lines and lines starting with ';' are notes. Either all ten pictures or what is wrong,
// with its line number.
std::variant<DigitPictures, std::string> parseDigitPictures(std::string_view text);

// The 8 x 16 image record of a picture (68 bytes).
std::vector<std::uint8_t> digitImageRecord(const DigitPicture& picture);

// The 75-byte glyph file of a picture: marker 0xFD, fixed segment and offset, n = 68.
std::vector<std::uint8_t> digitGlyphFile(const DigitPicture& picture);

}  // namespace korva

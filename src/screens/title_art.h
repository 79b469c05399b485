// The title screen's pictures as data: the two banners, the credit line and the key legend.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korva::title_art {

// The art is drawn in stand-in symbols so it can be read here; they become code page 437
// characters only when printed:
//   '.' sparse shade (176)   ':' medium shade (177)   '%' dense shade (178)
//   '#' full block (219)     '*' inverse bullet (8)   anything else prints as itself
constexpr std::uint8_t codePageCharacter(char symbol) {
  switch (symbol) {
    case '.':
      return 176;
    case ':':
      return 177;
    case '%':
      return 178;
    case '#':
      return 219;
    case '*':
      return 8;
    default:
      return static_cast<std::uint8_t>(symbol);
  }
}

inline std::string toCodePage(std::string_view art) {
  std::string text;
  text.reserve(art.size());
  for (const char symbol : art) text.push_back(static_cast<char>(codePageCharacter(symbol)));
  return text;
}

// KORVA in upright letters, each in an 8-column box with 2 blank columns after it. Every
// letter is cut from the one bar ".:%##%:.": whole, its right-hand tail, or its pairs of
// columns 1-2, 4-5 and 7-8 standing as left, middle and right uprights, so a column of a
// box always shows the same shade. Each row is printed twice, one text row per ramp colour.
inline constexpr int kUpperBannerWidth = 50;
// clang-format off
inline constexpr std::array<std::string_view, 5> kUpperBanner{{
    ".:    :.  .:%##%:.  .:%##%:.  .:    :.  .:%##%:.  ",
    ".:   %:.  .:    :.  .:    :.  .:    :.  .:    :.  ",
    ".: ##     .:    :.  .:%##%:.  .:    :.  .:%##%:.  ",
    ".:   %:.  .:    :.  .: ##     .: ## :.  .:    :.  ",
    ".:    :.  .:%##%:.  .:   %:.     ##     .:    :.  ",
}};

// DESMIT leaning right: each row starts one column left of the one above. Strokes fade from
// dense to sparse to their right, like light falling from the left; the last row is the
// letters' shadow on the ground.
inline constexpr int kLowerBannerWidth = 70;
inline constexpr std::array<std::string_view, 8> kLowerBanner{{
    "      %%%%%%:    %%%%%%%:    %%%%%%:   %%%%%%%%%:   %%%%%:   %%%%%%%: ",
    "     %:.   %:.  %:.        %:.        %:. %:. %:.    %:.       %:.    ",
    "    %:.   %:.  %:.        %:.        %:. %:. %:.    %:.       %:.     ",
    "   %:.   %:.  %%%%%:.     %%%%%:.   %:. %:. %:.    %:.       %:.      ",
    "  %:.   %:.  %:.              %:.  %:. %:. %:.    %:.       %:.       ",
    " %:.   %:.  %:.              %:.  %:. %:. %:.    %:.       %:.        ",
    "%%%%%%:.   %%%%%%%:.  %%%%%%:.   %:. %:. %:.  %%%%%:.     %:.         ",
    ":.......   :........  :.......   :..........  :......     :..         ",
}};
// clang-format on
// Brightest in the middle rows, on the title palette's ramp.
inline constexpr std::array<int, 8> kLowerBannerColours{5, 6, 7, 8, 8, 7, 6, 5};

inline constexpr std::string_view kCreditLine = "KORVA (2026)";
inline constexpr int kCreditColour = 10;

// The steering keys drawn as a keyboard: frame pieces of inverse bullets in the ramp colours
// 2, 6 and 10, and each rider's keys in entries 11 to 14, which hold the riders' colours.
struct LegendPiece {
  int row;
  int colour;
  std::string_view art;
};
// clang-format off
inline constexpr auto kLegend = std::to_array<LegendPiece>({
    {24, 2,  "*  *  *  *  *  *  *  *  *  *  *  *  *  *   *  *  *   *  *  *  *"},
    {25, 6,  "**  * "},
    {25, 11, " W"},
    {25, 6,  "  *  *  *  *  *  "},
    {25, 12, "I"},
    {25, 6,  "  *  *  *  * *   *  *  *   *  "},
    {25, 14, "8"},
    {25, 6,  "  *  *"},
    {26, 10, "***  "},
    {26, 11, "A  S  D"},
    {26, 10, "  *  *  *  "},
    {26, 12, "J  K  L"},
    {26, 10, "  *  *  **             "},
    {26, 14, "4  5  6"},
    {26, 10, "  *"},
    {27, 6,  "****  *  *  *  *  *  *  *  *  *  *  ****      "},
    {27, 13, "U"},
    {27, 6,  "      *  *  *  *"},
    {28, 2,  "**     ***************************    **   "},
    {28, 13, "L  D  R"},
    {28, 2,  "   *  *  *  *"},
});
// clang-format on

namespace detail {
template <std::size_t N>
constexpr bool allRowsOfWidth(const std::array<std::string_view, N>& rows, std::size_t width) {
  for (const std::string_view row : rows) {
    if (row.size() != width) return false;
  }
  return true;
}
constexpr bool legendRowsOfWidth(std::size_t width) {
  std::size_t length = 0;
  int row = kLegend.front().row;
  for (const LegendPiece& piece : kLegend) {
    if (piece.row != row) {
      if (length != width) return false;
      row = piece.row;
      length = 0;
    }
    length += piece.art.size();
  }
  return length == width;
}
}  // namespace detail

static_assert(detail::allRowsOfWidth(kUpperBanner, kUpperBannerWidth));
static_assert(detail::allRowsOfWidth(kLowerBanner, kLowerBannerWidth));
static_assert(kCreditLine.size() == 12);
static_assert(detail::legendRowsOfWidth(63));

}  // namespace korva::title_art

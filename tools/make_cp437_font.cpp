// Builds the game's 8 x 16 code page 437 font, src/platform/cp437_font.cpp, from PSF1 fonts.
//
// The glyphs come from Debian's console-setup-linux VGA fonts (public domain), which are ordered by
// their own Unicode tables rather than by code page 437. Decompress them first, then list them in
// order of preference; each code takes the first font that has its Unicode point:
//
//   gzip -dc /usr/share/consolefonts/FullGreek-VGA16.psf.gz > FullGreek-VGA16.psf
//   gzip -dc /usr/share/consolefonts/Uni2-VGA16.psf.gz > Uni2-VGA16.psf
//   make_cp437_font src/platform/cp437_font.cpp FullGreek-VGA16.psf Uni2-VGA16.psf
//
// A code no font covers is an error: the output is only written when all 256 glyphs are found.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/code_page_437.h"

using korva::kCodePage437;

namespace {

constexpr int kGlyphHeight = 16;
using Glyph = std::array<std::uint8_t, kGlyphHeight>;

// Points the console fonts file under a look-alike instead: the pointers of codes 16 and 17.
struct Alternative {
  char32_t wanted;
  char32_t foundAs;
};
constexpr std::array<Alternative, 2> kAlternatives{{{0x25BA, 0x25B6}, {0x25C4, 0x25C0}}};

struct PsfFont {
  std::string name;
  std::vector<Glyph> glyphs;
  std::map<char32_t, std::size_t> glyphOfPoint;  // the first glyph listed for a point wins
};

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "make_cp437_font: " << message << "\n";
  std::exit(1);
}

std::string baseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot open " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// PSF1: magic 0x36 0x04, a mode byte, the bytes per glyph; 256 or 512 glyphs; then, when the mode
// says so, for each glyph a list of 16-bit little-endian points ended by 0xFFFF, where 0xFFFE
// starts the combining sequences (not single characters, so not used here).
PsfFont readPsf1(const std::string& path) {
  const std::vector<std::uint8_t> bytes = readFile(path);
  if (bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B) {
    fail(path + " is gzip-compressed; decompress it first with gzip -dc");
  }
  if (bytes.size() < 4 || bytes[0] != 0x36 || bytes[1] != 0x04) fail(path + " is not a PSF1 font");
  const std::uint8_t mode = bytes[2];
  const std::size_t glyphBytes = bytes[3];
  if (glyphBytes != kGlyphHeight) {
    fail(path + " has " + std::to_string(glyphBytes) + "-byte glyphs, not 8 x 16 ones");
  }
  if ((mode & 0x06) == 0) fail(path + " has no Unicode table");
  const std::size_t glyphCount = (mode & 0x01) != 0 ? 512 : 256;
  const std::size_t tableStart = 4 + glyphCount * glyphBytes;
  if (bytes.size() < tableStart) fail(path + " is cut short in its glyphs");

  PsfFont font{baseName(path), std::vector<Glyph>(glyphCount), {}};
  for (std::size_t g = 0; g < glyphCount; ++g) {
    for (std::size_t row = 0; row < glyphBytes; ++row) {
      font.glyphs[g][row] = bytes[4 + g * glyphBytes + row];
    }
  }
  std::size_t at = tableStart;
  for (std::size_t g = 0; g < glyphCount; ++g) {
    bool inSequences = false;
    for (;;) {
      if (at + 2 > bytes.size()) fail(path + " is cut short in its Unicode table");
      const auto point = static_cast<char32_t>(bytes[at] | (bytes[at + 1] << 8));
      at += 2;
      if (point == 0xFFFF) break;
      if (point == 0xFFFE) inSequences = true;
      if (!inSequences) font.glyphOfPoint.emplace(point, g);
    }
  }
  return font;
}

std::optional<Glyph> findGlyph(const std::vector<PsfFont>& fonts, char32_t point) {
  for (const PsfFont& font : fonts) {
    if (const auto it = font.glyphOfPoint.find(point); it != font.glyphOfPoint.end()) {
      return font.glyphs[it->second];
    }
  }
  return std::nullopt;
}

std::string hexPoint(char32_t point) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(point));
  return text;
}

std::string hexByte(std::uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: make_cp437_font OUTPUT.cpp FONT.psf [FONT.psf ...]\n"
                 "  Fonts are uncompressed PSF1 files (gzip -dc), most preferred first.\n";
    return 2;
  }
  const std::string outputPath = argv[1];
  std::vector<PsfFont> fonts;
  for (int i = 2; i < argc; ++i) fonts.push_back(readPsf1(argv[i]));

  std::array<Glyph, 256> font{};
  std::string missing;
  for (std::size_t code = 0; code < kCodePage437.size(); ++code) {
    std::optional<Glyph> glyph = findGlyph(fonts, kCodePage437[code]);
    for (const Alternative& alternative : kAlternatives) {
      if (!glyph && alternative.wanted == kCodePage437[code]) {
        glyph = findGlyph(fonts, alternative.foundAs);
      }
    }
    if (glyph) {
      font[code] = *glyph;
    } else {
      missing += " " + std::to_string(code) + " (" + hexPoint(kCodePage437[code]) + ")";
    }
  }
  if (!missing.empty()) fail("no glyph in the given fonts for code" + missing);

  std::ostringstream out;
  out << "// The game's code page 437 font, 8 x 16; generated by tools/make_cp437_font, do not "
         "edit.\n"
         "//\n"
         "// Glyphs from Debian's console-setup-linux VGA fonts (public domain), made with:\n";
  for (const PsfFont& psf : fonts) {
    out << "//   gzip -dc /usr/share/consolefonts/" << psf.name << ".gz > " << psf.name << "\n";
  }
  out << "//   make_cp437_font " << outputPath;
  for (const PsfFont& psf : fonts) out << " " << psf.name;
  out << "\n"
         "#include \"platform/font.h\"\n"
         "\n"
         "namespace korva {\n"
         "\n"
         "namespace {\n"
         "\n"
         "// One glyph per code, rows from the top, bit 7 the leftmost pixel.\n"
         "// clang-format off\n"
         "constexpr std::array<FontGlyph, 256> kCp437Glyphs{{\n";
  for (std::size_t code = 0; code < font.size(); ++code) {
    out << "    // " << code << " " << hexPoint(kCodePage437[code]) << "\n    {";
    for (std::size_t row = 0; row < kGlyphHeight; ++row) {
      if (row == kGlyphHeight / 2) out << "\n     ";
      out << hexByte(font[code][row]) << (row + 1 < kGlyphHeight ? (row == 7 ? "," : ", ") : "");
    }
    out << "},\n";
  }
  out << "}};\n"
         "// clang-format on\n"
         "\n"
         "}  // namespace\n"
         "\n"
         "const std::array<FontGlyph, 256>& cp437Font() {\n"
         "  return kCp437Glyphs;\n"
         "}\n"
         "\n"
         "}  // namespace korva\n";

  std::ofstream file(outputPath, std::ios::binary | std::ios::trunc);
  file << out.str();
  file.close();
  if (!file) fail("cannot write " + outputPath);
  std::cout << "wrote " << outputPath << " (256 glyphs from";
  for (const PsfFont& psf : fonts) std::cout << " " << psf.name;
  std::cout << ")\n";
  return 0;
}

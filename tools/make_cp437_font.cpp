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

namespace {

constexpr int kGlyphHeight = 16;
using Glyph = std::array<std::uint8_t, kGlyphHeight>;

// Code page 437 as the PC shows it: codes 1..31 and 127 are the graphic characters of the screen,
// not control codes. Code 0 shows blank, like the space.
constexpr std::array<char32_t, 256> kCp437{
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0x00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 0x08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 0x10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 0x18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 0x20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 0x28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 0x30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 0x38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 0x40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 0x48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 0x50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 0x58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 0x60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 0x68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 0x70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 0x78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 0xE8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 0xF8
};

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
  for (std::size_t code = 0; code < kCp437.size(); ++code) {
    std::optional<Glyph> glyph = findGlyph(fonts, kCp437[code]);
    for (const Alternative& alternative : kAlternatives) {
      if (!glyph && alternative.wanted == kCp437[code]) {
        glyph = findGlyph(fonts, alternative.foundAs);
      }
    }
    if (glyph) {
      font[code] = *glyph;
    } else {
      missing += " " + std::to_string(code) + " (" + hexPoint(kCp437[code]) + ")";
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
    out << "    // " << code << " " << hexPoint(kCp437[code]) << "\n    {";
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

// Writes the ten digit glyph files d0.dat .. d9.dat from their pictures in assets/digits.txt.
//   make_digit_glyphs assets/digits.txt assets
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <variant>

#include "render/glyph_file.h"
#include "tools/digit_glyph_source.h"

// Exit status 2 means wrong arguments; 1 means the input could not be read or parsed, or an output
// failed.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_digit_glyphs <digits.txt> <output folder>\n";
    return 2;
  }
  std::ifstream source(argv[1], std::ios::binary);
  if (!source) {
    std::cerr << argv[1] << ": cannot be read\n";
    return 1;
  }
  const std::string text{std::istreambuf_iterator<char>{source}, {}};
  // The whole text is parsed before any output is opened, so a bad row or a missing digit leaves
  // existing glyph files untouched.
  const auto parsed = korva::parseDigitPictures(text);
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    std::cerr << argv[1] << ": " << *error << '\n';
    return 1;
  }
  const auto& pictures = std::get<korva::DigitPictures>(parsed);
  const std::filesystem::path folder{argv[2]};
  // Files are replaced one by one with no rollback: if digit 3 cannot be opened, 0 to 2 are
  // already new.
  for (int digit = 0; digit <= 9; ++digit) {
    const auto path = folder / korva::glyphFileName(digit);
    const auto bytes = korva::digitGlyphFile(pictures[static_cast<std::size_t>(digit)]);
    // Opening creates or empties the file but not its folder, which must already exist.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::cerr << path.string() << ": cannot be written\n";
      return 1;
    }
  }
  return 0;
}

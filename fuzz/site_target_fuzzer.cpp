// Feeds any bytes as a request's target to the lookup of the page's files, as a browser or
// anyone else on the network could send it: the lookup names a listed file or none, and never
// one a target reaches by a dot, an encoding or a link.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/websocket/site_files.h"

#include "require.h"

namespace {

namespace fs = std::filesystem;

// A small page, and a secret beside it that a link in the page points to.
const korva::SiteFiles& site() {
  static const korva::SiteFiles files = [] {
    const fs::path root =
        fs::temp_directory_path() / ("korva-site-fuzz-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "site" / "icons");
    std::ofstream(root / "site" / "index.html") << "index";
    std::ofstream(root / "site" / "korva.js") << "js";
    std::ofstream(root / "site" / "icons" / "korva.png") << "png";
    std::ofstream(root / "site" / "site.list")
        << "index.html\nkorva.js\nicons/korva.png\nleak.txt\n";
    std::ofstream(root / "secret.txt") << "secret";
    fs::create_symlink(root / "secret.txt", root / "site" / "leak.txt");
    korva::SiteFiles listed{root / "site"};
    fs::remove_all(root);
    return listed;
  }();
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using korva::fuzz::require;
  const std::string_view target{reinterpret_cast<const char*>(data), size};
  const korva::SiteFile* file = site().find(target);
  if (file == nullptr) return 0;
  const std::string_view path = target.substr(0, target.find('?'));
  require(path == "/" || path == "/index.html" || path == "/korva.js" ||
          path == "/icons/korva.png");
  require(file->bytes != "secret");
  return 0;
}

// The list of the page's files and the lookup of a request's target in it.
#include "platform/websocket/site_files.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace korva {
namespace {

namespace fs = std::filesystem;

// Loads a folder into memory once and afterwards answers lookups from that map alone. The
// constructor walks the tree and keeps a file only if its path is plain, its extension is in the
// table and its resolved location lies inside the folder. Trouble with resolving one entry skips
// that entry, while a failed walk, an unreadable file or too large a total throws.
struct TypeOfExtension {
  std::string_view extension;
  std::string_view contentType;
};

// What the page is made of, and nothing else: a recording, a source file or a backup beside
// them stays unserved.
constexpr std::array kTypes{
    TypeOfExtension{"html", "text/html; charset=utf-8"},
    TypeOfExtension{"js", "text/javascript; charset=utf-8"},
    TypeOfExtension{"mjs", "text/javascript; charset=utf-8"},
    TypeOfExtension{"wasm", "application/wasm"},
    TypeOfExtension{"json", "application/json"},
    TypeOfExtension{"webmanifest", "application/manifest+json"},
    TypeOfExtension{"css", "text/css; charset=utf-8"},
    TypeOfExtension{"png", "image/png"},
    TypeOfExtension{"svg", "image/svg+xml"},
    TypeOfExtension{"ico", "image/x-icon"},
    TypeOfExtension{"txt", "text/plain; charset=utf-8"},
    TypeOfExtension{"dat", "application/octet-stream"},
};

// Refusing a leading dot rules out "." and ".." as well as hidden names: "app.js" passes, ".git"
// and "a b.js" do not.
bool plainName(const std::string& name) {
  if (name.empty() || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
  });
}

// Every part of the path below the site's folder is a plain name.
bool plainPath(const fs::path& relative) {
  // all_of is true for an empty range, so an empty path has to be refused here.
  if (relative.empty()) return false;
  return std::all_of(relative.begin(), relative.end(),
                     [](const fs::path& part) { return plainName(part.string()); });
}

// Compares whole path parts, not characters: for root /srv/page, /srv/page/a.js is inside but
// /srv/page2/a.js is not, and neither is the root itself. Both paths must already be canonical, or
// a link or ".." would mislead it.
bool inside(const fs::path& root, const fs::path& path) {
  const auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return rootEnd == root.end() && pathAt != path.end();
}

std::string contentsOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) throw std::runtime_error("cannot read " + path.string());
  std::string bytes{std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

}  // namespace

std::optional<std::string_view> SiteFiles::contentTypeOf(std::string_view extension) {
  // The match is exact, case included, so "PNG" finds nothing. The view returned points into
  // string literals and never expires.
  for (const auto& type : kTypes) {
    if (type.extension == extension) return type.contentType;
  }
  return std::nullopt;
}

SiteFiles::SiteFiles(const fs::path& folder) {
  std::error_code error;
  const fs::path root = fs::canonical(folder, error);
  if (error || !fs::is_directory(root, error)) {
    throw std::runtime_error("cannot read the page's folder " + folder.string() + ": " +
                             (error ? error.message() : "not a folder"));
  }
  std::ifstream list(root / kListName);
  if (!list.is_open()) {
    throw std::runtime_error("the page's folder " + folder.string() + " has no " +
                             std::string{kListName} + " (the build writes it: scripts/web)");
  }
  std::size_t total = 0;
  for (std::string line; std::getline(list, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const fs::path relative = fs::path{line}.lexically_normal();
    if (line.empty() || !plainPath(relative) || relative.generic_string() != line) continue;
    const std::string extension = relative.extension().string();
    if (extension.empty()) continue;
    const auto type = contentTypeOf(std::string_view{extension}.substr(1));
    if (!type) continue;
    const fs::path real = fs::canonical(root / relative, error);
    if (error || !inside(root, real) || !fs::is_regular_file(real, error)) {
      error.clear();
      continue;
    }
    SiteFile file{std::string{*type}, contentsOf(real)};
    total += file.bytes.size();
    if (total > kLargestSite) {
      throw std::runtime_error("the page's folder " + folder.string() + " holds more than " +
                               std::to_string(kLargestSite / (1024 * 1024)) +
                               " MiB to serve: is it the right folder?");
    }
    files_.emplace("/" + line, std::move(file));
  }
  if (list.bad()) {
    throw std::runtime_error("cannot read " + (folder / kListName).string());
  }
}

const SiteFile* SiteFiles::find(std::string_view target) const {
  // The query goes first, so "/?a=1" becomes "/" and then "/index.html". Without a '?', find gives
  // npos and substr keeps the whole target.
  target = target.substr(0, target.find('?'));
  if (target == "/") target = "/index.html";
  const auto found = files_.find(target);
  // The pointer refers into files_, so it is good only as long as this object keeps the entry.
  return found == files_.end() ? nullptr : &found->second;
}

}  // namespace korva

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
  // The root is resolved first because inside compares it with the resolved path of each file.
  const fs::path root = fs::canonical(folder, error);
  if (error || !fs::is_directory(root, error)) {
    throw std::runtime_error("cannot read the page's folder " + folder.string() + ": " +
                             (error ? error.message() : "not a folder"));
  }
  std::size_t total = 0;
  // Links to folders are not followed: a link is looked at only as a file.
  fs::recursive_directory_iterator entries(root, fs::directory_options::none, error);
  for (; !error && entries != fs::recursive_directory_iterator{}; entries.increment(error)) {
    const fs::directory_entry& entry = *entries;
    const fs::path relative = entry.path().lexically_relative(root);
    if (!plainPath(relative)) {
      // Everything below such a folder would fail plainPath too, as its name is part of their
      // paths, so the walk does not enter it.
      if (fs::is_directory(entry.symlink_status(error))) entries.disable_recursion_pending();
      error.clear();
      continue;
    }
    std::string extension = relative.extension().string();
    if (extension.empty()) continue;
    // The extension comes with its dot, which substr removes: ".js" becomes "js". A name ending in
    // a bare dot gives "", which the table lacks. For a link, the link's own name decides the
    // type, not its target's.
    const auto type = contentTypeOf(std::string_view{extension}.substr(1));
    if (!type) continue;
    const fs::path real = fs::canonical(entry.path(), error);
    // Drops links that lead outside the root and folders named like files, such as "old.js",
    // though the walk still goes into such a folder.
    if (error || !inside(root, real) || !fs::is_regular_file(real, error)) {
      error.clear();
      continue;
    }
    SiteFile file{std::string{*type}, contentsOf(real)};
    total += file.bytes.size();
    // The file is already in memory when it is counted. A total of exactly 64 MiB passes, and one
    // byte more throws.
    if (total > kLargestSite) {
      throw std::runtime_error("the page's folder " + folder.string() + " holds more than " +
                               std::to_string(kLargestSite / (1024 * 1024)) +
                               " MiB to serve: is it the right folder?");
    }
    // generic_string joins the parts with '/', so sub/app.js is stored as "/sub/app.js", the form
    // a request target has.
    files_.emplace("/" + relative.generic_string(), std::move(file));
  }
  if (error) {
    throw std::runtime_error("cannot read the page's folder " + folder.string() + ": " +
                             error.message());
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

// The page's files as the server offers them: those the build's list names, read once at
// start, so no request ever reaches the file system; a request's target is only looked up in
// that list.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace korva {

struct SiteFile {
  std::string contentType;
  std::string bytes;
};

class SiteFiles {
 public:
  // What the site may hold in all: the page is under a megabyte; this is a folder given by
  // mistake, not a page.
  static constexpr std::size_t kLargestSite = 64 * 1024 * 1024;

  // The build's list of the page's files in the folder, one path a line (below the folder, '/'
  // between folders): other files in it are never served.
  static constexpr std::string_view kListName = "site.list";

  // No files: every target is unknown.
  SiteFiles() = default;
  // Reads every file `folder`'s list names whose path is plain (each name letters, digits, '.',
  // '-', '_', not starting with '.') and whose extension is in the type table; a listed file
  // that is not there is not served. A link is taken only when it leads to a regular file
  // inside the folder. Throws std::runtime_error when the folder or its list cannot be read or
  // it holds more than kLargestSite.
  explicit SiteFiles(const std::filesystem::path& folder);

  // The file a request target names: "/" is "/index.html"; a query ("?...") is ignored; the
  // rest must be a listed name exactly as listed, so no encoding or "." or ".." ever matches.
  const SiteFile* find(std::string_view target) const;
  std::size_t count() const { return files_.size(); }

  // The type served for a file's extension (without its dot), if it is served at all.
  static std::optional<std::string_view> contentTypeOf(std::string_view extension);

 private:
  // Keyed by "/name" and "/sub/name".
  std::map<std::string, SiteFile, std::less<>> files_;
};

}  // namespace korva

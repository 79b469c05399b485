# Writes the service worker for the site folder: the folder's files by name, and a name for the
# kept copy made from a hash of them all, so every build that changes a file is a new version.
# And the folder's list of its files, site.list, the only ones a host serves from it.
# Run as cmake -DSITE_DIR=... -DFILES=a;b -DTEMPLATE=... -P site_hash.cmake.
set(all "")
set(names "'./'")
foreach(name IN LISTS FILES)
  file(SHA256 ${SITE_DIR}/${name} file_hash)
  string(APPEND all "${name} ${file_hash}\n")
  string(APPEND names ", '${name}'")
endforeach()
string(SHA256 site_hash "${all}")
string(SUBSTRING ${site_hash} 0 16 KORVA_SITE_HASH)
set(KORVA_SITE_FILES ${names})
configure_file(${TEMPLATE} ${SITE_DIR}/service_worker.js @ONLY)
set(listed "")
foreach(name IN LISTS FILES ITEMS service_worker.js)
  string(APPEND listed "${name}\n")
endforeach()
file(WRITE ${SITE_DIR}/site.list "${listed}")

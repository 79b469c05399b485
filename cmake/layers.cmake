# The game's folders as libraries, one a folder, each linked to the folders src/layers.txt lets
# it include and to no others; and the version, written once into a generated header.

include(${CMAKE_CURRENT_LIST_DIR}/layer_table.cmake)
korva_read_layer_table(${PROJECT_SOURCE_DIR}/src/layers.txt)

# The library that holds a folder's code: the platform's backends are named after their folder
# alone, and src/web is the page's program.
function(korva_layer_target folder out)
  if(folder STREQUAL "platform")
    set(${out} korva_platform PARENT_SCOPE)
  elseif(folder MATCHES "^platform/(.+)$")
    set(${out} korva_${CMAKE_MATCH_1} PARENT_SCOPE)
  elseif(folder STREQUAL "web")
    set(${out} korva_page PARENT_SCOPE)
  else()
    set(${out} korva_${folder} PARENT_SCOPE)
  endif()
endfunction()

# Links a folder's target to the libraries of the folders beneath it in the table.
function(korva_link_layers target folder)
  string(REPLACE "/" "_" key "${folder}")
  if(NOT DEFINED korva_layer_${key})
    message(FATAL_ERROR "src/layers.txt has no line for ${folder}")
  endif()
  foreach(below IN LISTS korva_layer_${key})
    korva_layer_target(${below} below_target)
    target_link_libraries(${target} PUBLIC ${below_target})
  endforeach()
endfunction()

function(korva_layer_libraries)
  foreach(folder IN LISTS ARGN)
    file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
    # The program's main is its own target; the rest of src/app is the library the tests use.
    list(FILTER sources EXCLUDE REGEX "/src/app/main\\.cpp$")
    add_library(korva_${folder} STATIC ${sources})
    target_include_directories(korva_${folder} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    korva_link_layers(korva_${folder} ${folder})
  endforeach()
  if(TARGET korva_core)
    target_include_directories(korva_core PUBLIC ${PROJECT_BINARY_DIR}/generated)
  endif()
endfunction()

# The one place the game's version is written: the project's version, as core/version.h.
function(korva_version_header)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.h.in
                 ${PROJECT_BINARY_DIR}/generated/core/version.h @ONLY)
endfunction()

# The page that `korva --share` links to unless told another: where the players' page is served.
# By default the one scripts/web serves on this machine; a packager or a host that publishes the
# page names its public address.
set(KORVA_PAGE_URL "http://127.0.0.1:8000/" CACHE STRING
    "The page korva --share links to unless --page names another")
function(korva_page_address_header)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/page_address.h.in
                 ${PROJECT_BINARY_DIR}/generated/app/page_address.h @ONLY)
endfunction()

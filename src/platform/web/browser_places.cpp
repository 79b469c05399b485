// The place's token, as a call into page_glue.js.
#include "platform/web/browser_places.h"

#include <emscripten.h>

EM_JS(void, korva_js_keep_place, (const char* token),
      { Module.korvaPage.keepPlace(UTF8ToString(token)); });

namespace korva {

void handPlaceToPage(const std::string& token) {
  korva_js_keep_place(token.c_str());
}

}  // namespace korva

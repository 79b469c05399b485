// Lines of a note as the page's glue reads them: one line each, its colour as six hex digits, a
// tab, then its text.
#pragma once

#include <string>
#include <vector>

#include "platform/presentation.h"

namespace korva {

std::string noteLinesText(const std::vector<NoteLine>& lines);

}  // namespace korva

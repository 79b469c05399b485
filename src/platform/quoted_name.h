// A file's name as messages show it: in double quotes, with the characters that could break the
// message's one line (a newline, any control character) or its quotes written as escapes.
#pragma once

#include <string>
#include <string_view>

namespace korva {

// "name", with \" \\ \n \t \r and \xHH for the other control characters; other bytes as they are.
std::string quotedName(std::string_view name);

}  // namespace korva

// The code a host gives out so that only the machines it was told to can join: 50 random bits
// from the system, written as ten letters and digits that are hard to misread. Players know it
// as the session's code: "CODE" on the host's title, --code to join.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korva {

// A fresh code from the system's random source.
std::uint64_t newJoinCode();
// "K7QMX-9RTBH": two groups of five, from an alphabet without I, L, O and U.
std::string joinCodeText(std::uint64_t code);
// Reads a code as a player may type it: in either case, with or without the dash, O for 0 and
// I or L for 1. Nothing for anything else.
std::optional<std::uint64_t> parseJoinCode(std::string_view text);

}  // namespace korva

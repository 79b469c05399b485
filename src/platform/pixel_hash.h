// A picture's pixels fed to FNV-1a two to a byte, the left one in the high half (indices take
// four bits each); an odd last pixel goes alone in a high half.
#pragma once

#include <cstdint>
#include <span>

#include "platform/fnv1a.h"

namespace korva {

// The same hash as adding each byte in turn, found faster where sixteen pixels in a row share
// one colour: most of a picture does.
void addPixelPairs(Fnv1a64& hash, std::span<const std::uint8_t> pixels);

}  // namespace korva

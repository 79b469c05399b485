// What a fuzzer asserts: a finding in every build, since libFuzzer reports an abort as a crash
// and the fuzz build may leave assertions out.
#pragma once

#include <cstdlib>

namespace korva::fuzz {

inline void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace korva::fuzz

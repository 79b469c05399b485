// The number of fields of a plain record, found at compile time without reflection: the most
// initializers the record takes in braces, each of which converts to whatever its field is.
#pragma once

#include <cstddef>

namespace korva {

namespace field_count_detail {
// Turns into a field of any type; only named in unevaluated contexts, so never defined.
struct AnyField {
  template <typename T>
  operator T() const;
};
}  // namespace field_count_detail

// For an aggregate whose fields are not themselves built from a single value of any type (the
// game's records qualify: numbers, flags, headings, tables and records).
template <typename Record, typename... Taken>
constexpr std::size_t fieldCount() {
  if constexpr (requires { Record{Taken{}..., field_count_detail::AnyField{}}; }) {
    return fieldCount<Record, Taken..., field_count_detail::AnyField>();
  } else {
    return sizeof...(Taken);
  }
}

}  // namespace korva

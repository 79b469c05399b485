// Which connection gives way for a newcomer.
#include "platform/websocket/connection_limits.h"

#include <functional>

namespace korva::web_side {
namespace {

// The oldest place that passes `test`, if any.
std::optional<std::size_t> oldest(std::span<const ConnectionPlace> places,
                                  const std::function<bool(const ConnectionPlace&)>& test) {
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (test(places[i])) return i;
  }
  return std::nullopt;
}

Room pushOutOrRefuse(std::optional<std::size_t> place) {
  return place ? Room{false, place} : Room{true, std::nullopt};
}

}  // namespace

Room roomFor(std::span<const ConnectionPlace> places, std::string_view address, bool machine,
             const ConnectionLimits& limits) {
  std::size_t sameKindThere = 0;
  for (const ConnectionPlace& place : places) {
    if (place.address == address && place.machine == machine) ++sameKindThere;
  }
  const std::size_t share = machine ? limits.machinesPerAddress : limits.visitsPerAddress;
  if (sameKindThere >= share) {
    return pushOutOrRefuse(oldest(places, [&](const ConnectionPlace& place) {
      return place.idle && place.machine == machine && place.address == address;
    }));
  }
  // A visit that becomes a machine keeps its place in all.
  if (machine || places.size() < limits.inAll) return {};
  auto out =
      oldest(places, [](const ConnectionPlace& place) { return place.idle && !place.machine; });
  if (!out) out = oldest(places, [](const ConnectionPlace& place) { return place.idle; });
  return pushOutOrRefuse(out);
}

}  // namespace korva::web_side

// The confirmed log of a session.
#include "net/confirmed_log.h"

#include <algorithm>

namespace korva {

bool ConfirmedLog::endTitle(const TitleOver& title) {
  if (title_) return false;
  title_ = title;
  endWait(0);
  return true;
}

bool ConfirmedLog::startRound(const Start& start) {
  if (!title_ || start.round != latestRound() + 1) return false;
  rounds_.push_back(Round{start, 0, {}});
  return true;
}

const ConfirmedLog::Round* ConfirmedLog::round(std::uint32_t number) const {
  if (number == 0 || number > rounds_.size()) return nullptr;
  return &rounds_[number - 1];
}

ConfirmedLog::Round* ConfirmedLog::begun(std::uint32_t number) {
  if (number == 0 || number > rounds_.size()) return nullptr;
  return &rounds_[number - 1];
}

bool ConfirmedLog::confirm(std::uint32_t number, long step, const StepInputs& inputs) {
  Round* round = begun(number);
  if (round == nullptr || step != round->through) return false;
  if (inputs != StepInputs{}) round->marked.emplace_back(step, inputs);
  round->through = step + 1;
  return true;
}

bool ConfirmedLog::confirmThrough(std::uint32_t number, long through) {
  Round* round = begun(number);
  if (round == nullptr) return false;
  round->through = std::max(round->through, through);
  return true;
}

StepInputs ConfirmedLog::inputsAt(std::uint32_t number, long step) const {
  const Round* found = round(number);
  if (found == nullptr) return {};
  const auto& marked = found->marked;
  const auto at = std::lower_bound(marked.begin(), marked.end(), step,
                                   [](const auto& entry, long s) { return entry.first < s; });
  if (at == marked.end() || at->first != step) return {};
  return at->second;
}

void ConfirmedLog::endWait(std::uint32_t wait) {
  waitsOverThrough_ = std::max<std::int64_t>(waitsOverThrough_, wait);
}

}  // namespace korva

// Random numbers for tests: a script first, then the game's generator from a fixed seed, and a
// count of draws.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>

#include "platform/chance.h"
#include "platform/random_generator.h"

namespace korva {

// Draws take scripted numbers front to back, and once the queue is empty they come from the
// fixed-seed generator, which scripted draws do not advance. Both kinds of draw are counted.
class ScriptedChance final : public Chance {
 public:
  explicit ScriptedChance(std::uint64_t fallbackSeed = 1) : fallback_(fallbackSeed) {}

  void script(std::initializer_list<double> numbers) { script_.insert(script_.end(), numbers); }
  void script(double number) { script_.push_back(number); }

  double randomUnit() override {
    ++draws_;
    if (script_.empty()) return fallback_.nextUnit();
    const double number = script_.front();
    script_.pop_front();
    return number;
  }
  // Only counts the call. The fallback keeps its fixed seed, so a run stays repeatable even when
  // the game seeds itself.
  void seedFromClock() override {
    ++seeds_;
    // Only the first seeding records the count: three draws, a seed, two draws and another seed
    // leave 3.
    drawsBeforeSeed_ = seeds_ == 1 ? draws_ : drawsBeforeSeed_;
  }

  long draws() const { return draws_; }
  long seeds() const { return seeds_; }
  long drawsBeforeFirstSeed() const { return drawsBeforeSeed_; }
  std::size_t scriptLeft() const { return script_.size(); }

 private:
  std::deque<double> script_;
  RandomGenerator fallback_;
  long draws_ = 0;
  long seeds_ = 0;
  long drawsBeforeSeed_ = 0;
};

}  // namespace korva

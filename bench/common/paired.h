// The figures of a benchmark: rounds of A then B, timed the same way, so that
// the machine's noise falls on both halves of each round's ratio.
#pragma once
#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The times of each in ms and the ratio A/B of each round.
struct Paired {
  std::vector<double> a, b, ratio;
  void Add(double ta, double tb) {
    a.push_back(ta);
    b.push_back(tb);
    ratio.push_back(ta / tb);
  }
};

}  // namespace bench

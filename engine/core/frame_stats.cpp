/*
 * Turns the gathered intervals into summary figures, all read from one sorted copy, and formats
 * them as a line of text. Intervals stay in seconds until Report scales them to milliseconds and
 * the shares to percent.
 */
#include "engine/core/frame_stats.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace wyrm {

FrameStats::Summary FrameStats::Summarise() const {
  Summary s;
  s.count = _intervals.size();
  // No frames gives an all-zero summary and avoids dividing by zero below.
  if (s.count == 0) return s;
  std::vector<double> sorted = _intervals;
  std::sort(sorted.begin(), sorted.end());
  s.mean = std::accumulate(sorted.begin(), sorted.end(), 0.0) / static_cast<double>(s.count);
  const size_t mid = s.count / 2;
  s.median = s.count % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
  // Nearest rank: the smallest interval that at least 99 % of frames do not exceed.
  const size_t rank = static_cast<size_t>(std::ceil(0.99 * static_cast<double>(s.count)));
  // Ranks count from 1: 150 frames give ceil(148.5) = 149, which is index 148.
  s.p99 = sorted[std::max<size_t>(rank, 1) - 1];
  s.max = sorted.back();
  auto share = [&](double limit) {
    // upper_bound skips intervals equal to the limit, so only strictly longer ones count.
    auto over = sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), limit);
    return static_cast<double>(over) / static_cast<double>(s.count);
  };
  s.over16 = share(0.0167);
  s.over33 = share(0.033);
  return s;
}

std::string FrameStats::Report() const {
  Summary s = Summarise();
  return fmt::format(
      "frame-stats: {} frames, mean {:.3f} ms, median {:.3f} ms, p99 {:.3f} ms, max {:.3f} ms, "
      "over 16.7 ms {:.1f}%, over 33 ms {:.1f}%",
      s.count, s.mean * 1e3, s.median * 1e3, s.p99 * 1e3, s.max * 1e3, s.over16 * 100, s.over33 * 100);
}

}  // namespace wyrm

// FrameStats: real frame intervals gathered over a run and summed up at its
// end (count, mean, median, p99, max, and the share of slow frames).
#pragma once

#include <string>
#include <vector>

namespace wyrm {

class FrameStats {
 public:
  /// Room for `frames` intervals, so gathering them allocates nothing.
  explicit FrameStats(size_t frames = 4096) { _intervals.reserve(frames); }

  void Add(double seconds) { _intervals.push_back(seconds); }
  size_t count() const { return _intervals.size(); }

  struct Summary {
    size_t count = 0;
    double mean = 0, median = 0, p99 = 0, max = 0;  ///< seconds
    double over16 = 0;  ///< share of frames longer than 16.7 ms
    double over33 = 0;  ///< share of frames longer than 33 ms
  };
  Summary Summarise() const;
  /// One line: "frame-stats: 600 frames, mean 16.667 ms, ...".
  std::string Report() const;

 private:
  std::vector<double> _intervals;
};

}  // namespace wyrm

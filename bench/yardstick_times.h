// Our detector side by side with the yardstick programs (../shared/yardsticks:
// the original library's AVX2 build and its Highway build, timing only): the
// same photos scaled the same way, alternating rounds on one core, medians.
#pragma once

#include <string>
#include <vector>

namespace bench {

/// Prints, for each long side and photo, the median ms of facedetect_cnn and
/// of each yardstick found in `dir`, and our time over the Highway build's.
/// Says so and returns false when `dir` holds neither program.
bool compareWithYardsticks(const std::string& dir, const std::vector<std::string>& photos,
                           const std::vector<int>& longSides, int rounds, int repeats);

}  // namespace bench

// The optimal assignment of rows to columns (tracks to detections): the one
// whose costs sum to the least, by the Hungarian method with potentials,
// O(n^3) for n = max(rows, columns). The tracker has a few tracks and at most
// 64 detections, so a round costs well under a millisecond.
#pragma once

#include <vector>

namespace fx {

/// Working memory of solveAssignment, kept by its caller between rounds.
struct AssignmentScratch {
  std::vector<double> u, v, minTo;
  std::vector<int> match, way;
  std::vector<unsigned char> used;
};

/// `cost` holds rows x columns values, row by row. `rowToColumn` gets, for
/// each row, the column it is assigned, or -1 where there are more rows than
/// columns. Every column and row is in the assignment that is possible:
/// give pairs that must not match a cost no allowed pair beats (0, with
/// allowed pairs below it) and drop them afterwards.
void solveAssignment(const std::vector<float>& cost, int rows, int columns, std::vector<int>& rowToColumn,
                     AssignmentScratch& scratch);

}  // namespace fx

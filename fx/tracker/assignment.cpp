#include "fx/tracker/assignment.h"

#include <algorithm>
#include <limits>

namespace fx {

void solveAssignment(const std::vector<float>& cost, int rows, int columns, std::vector<int>& rowToColumn,
                     AssignmentScratch& s) {
  rowToColumn.assign(static_cast<size_t>(std::max(rows, 0)), -1);
  if (rows <= 0 || columns <= 0) return;
  // Square of side n, padded with zero costs; 1-based, index 0 the virtual start.
  const int n = std::max(rows, columns);
  auto at = [&](int i, int j) -> double {
    return i <= rows && j <= columns ? static_cast<double>(cost[static_cast<size_t>((i - 1) * columns + (j - 1))])
                                     : 0.0;
  };
  const size_t size = static_cast<size_t>(n) + 1;
  s.u.assign(size, 0.0);
  s.v.assign(size, 0.0);
  s.match.assign(size, 0);  // match[j]: the row in column j
  s.way.assign(size, 0);
  const double inf = std::numeric_limits<double>::infinity();
  for (int i = 1; i <= n; ++i) {
    s.match[0] = i;
    int j0 = 0;
    s.minTo.assign(size, inf);
    s.used.assign(size, 0);
    do {
      s.used[static_cast<size_t>(j0)] = 1;
      const int i0 = s.match[static_cast<size_t>(j0)];
      double delta = inf;
      int j1 = 0;
      for (int j = 1; j <= n; ++j) {
        if (s.used[static_cast<size_t>(j)]) continue;
        const double reduced = at(i0, j) - s.u[static_cast<size_t>(i0)] - s.v[static_cast<size_t>(j)];
        if (reduced < s.minTo[static_cast<size_t>(j)]) {
          s.minTo[static_cast<size_t>(j)] = reduced;
          s.way[static_cast<size_t>(j)] = j0;
        }
        if (s.minTo[static_cast<size_t>(j)] < delta) {
          delta = s.minTo[static_cast<size_t>(j)];
          j1 = j;
        }
      }
      for (int j = 0; j <= n; ++j) {
        if (s.used[static_cast<size_t>(j)]) {
          s.u[static_cast<size_t>(s.match[static_cast<size_t>(j)])] += delta;
          s.v[static_cast<size_t>(j)] -= delta;
        } else {
          s.minTo[static_cast<size_t>(j)] -= delta;
        }
      }
      j0 = j1;
    } while (s.match[static_cast<size_t>(j0)] != 0);
    do {  // the augmenting path, back to the start
      const int j1 = s.way[static_cast<size_t>(j0)];
      s.match[static_cast<size_t>(j0)] = s.match[static_cast<size_t>(j1)];
      j0 = j1;
    } while (j0 != 0);
  }
  for (int j = 1; j <= columns; ++j) {
    const int i = s.match[static_cast<size_t>(j)];
    if (i >= 1 && i <= rows) rowToColumn[static_cast<size_t>(i - 1)] = j - 1;
  }
}

}  // namespace fx

#include "atlas.h"

#include <algorithm>
#include <numeric>

namespace fontgen {

int packCells(std::vector<Cell>& cells, int atlasWidth, int gap) {
  std::vector<size_t> order(cells.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (cells[a].height != cells[b].height) return cells[a].height > cells[b].height;
    return cells[a].width > cells[b].width;
  });
  int x = gap, y = gap, rowHeight = 0;
  for (size_t i : order) {
    Cell& c = cells[i];
    if (c.width == 0 || c.height == 0) continue;
    if (x + c.width + gap > atlasWidth) {
      x = gap;
      y += rowHeight + gap;
      rowHeight = 0;
    }
    c.x = x;
    c.y = y;
    x += c.width + gap;
    rowHeight = std::max(rowHeight, c.height);
  }
  return y + rowHeight + gap;
}

}  // namespace fontgen

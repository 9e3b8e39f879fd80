#include "contact_sheet.h"

#include "headless/image_io.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace render {

ContactSheet::ContactSheet(int columns, int rows, int cellWidth, long total)
    : columns_(columns), rows_(rows), cellWidth_(cellWidth), total_(total) {
  const int cells = columns * rows;
  if (total > 0) {
    for (int k = 0; k < cells; ++k) {
      picks_.push_back(cells > 1 ? std::lround(static_cast<double>(k) * (total - 1) / (cells - 1)) : 0);
    }
  }
}

bool ContactSheet::wanted(long index) const {
  if (total_ <= 0) return index % stride_ == 0;
  return std::find(picks_.begin(), picks_.end(), index) != picks_.end();
}

void ContactSheet::offer(long index, const headless::Image& frame) {
  if (!wanted(index) || frame.empty()) return;
  const int h = std::max(1, frame.height * cellWidth_ / frame.width);
  kept_.emplace_back(index, headless::resizeArea(frame, cellWidth_, h));
  // An unknown length keeps every stride-th frame; at four per cell the
  // stride doubles and every other kept frame goes, so memory stays bounded.
  if (total_ <= 0 && kept_.size() >= static_cast<size_t>(4 * columns_ * rows_)) {
    stride_ *= 2;
    kept_.erase(std::remove_if(kept_.begin(), kept_.end(), [&](const auto& k) { return k.first % stride_ != 0; }),
                kept_.end());
  }
}

headless::Image ContactSheet::build() const {
  std::vector<const headless::Image*> cells;
  if (total_ > 0) {
    for (long p : picks_) {
      for (const auto& k : kept_) {
        if (k.first == p) {
          cells.push_back(&k.second);
          break;
        }
      }
    }
  } else {
    const int n = columns_ * rows_;
    for (int k = 0; k < n && !kept_.empty(); ++k) {
      const size_t i = n > 1 ? static_cast<size_t>(std::lround(static_cast<double>(k) * (kept_.size() - 1) / (n - 1))) : 0;
      cells.push_back(&kept_[i].second);
    }
  }
  const int gap = 4;
  const int cellHeight = cells.empty() ? cellWidth_ * 9 / 16 : cells[0]->height;
  headless::Image sheet = headless::solidImage(columns_ * (cellWidth_ + gap) + gap, rows_ * (cellHeight + gap) + gap,
                                               12, 12, 12);
  for (size_t i = 0; i < cells.size(); ++i) {
    const int cx = gap + static_cast<int>(i % columns_) * (cellWidth_ + gap);
    const int cy = gap + static_cast<int>(i / columns_) * (cellHeight + gap);
    const headless::Image& c = *cells[i];
    for (int y = 0; y < std::min(c.height, cellHeight); ++y) {
      std::memcpy(&sheet.rgba[(static_cast<size_t>(cy + y) * sheet.width + cx) * 4], &c.rgba[static_cast<size_t>(y) * c.width * 4],
                  static_cast<size_t>(std::min(c.width, cellWidth_)) * 4);
    }
  }
  return sheet;
}

}  // namespace render

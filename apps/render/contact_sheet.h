// A grid of evenly spaced frames of a render, for a quick look.
#pragma once

#include "headless/image_io.h"

#include <vector>

namespace render {

class ContactSheet {
 public:
  /// A sheet of `columns` x `rows` cells, each `cellWidth` wide, for a render
  /// of `total` frames (0 when unknown: evenly spaced frames are kept small,
  /// at most four per cell, and the cells are picked at the end).
  ContactSheet(int columns, int rows, int cellWidth, long total);
  /// Offers frame `index`; keeps a small copy when the sheet wants it.
  void offer(long index, const headless::Image& frame);
  /// The finished sheet (black where no frame came).
  headless::Image build() const;

 private:
  bool wanted(long index) const;
  int columns_, rows_, cellWidth_;
  long total_;
  long stride_ = 1;  ///< unknown length: every stride-th frame is kept
  std::vector<long> picks_;
  std::vector<std::pair<long, headless::Image>> kept_;
};

}  // namespace render

// Placing glyph cells in one atlas: rows of cells from the bottom, sorted by height.
#pragma once

#include <vector>

namespace fontgen {

struct Cell {
  int width = 0, height = 0;  ///< texels; 0 x 0 for glyphs without a picture
  int x = 0, y = 0;           ///< position in the atlas, y from the bottom
};

/// Places the cells (in place) in an atlas `atlasWidth` wide with `gap`
/// texels between cells; returns the atlas height.
int packCells(std::vector<Cell>& cells, int atlasWidth, int gap);

}  // namespace fontgen

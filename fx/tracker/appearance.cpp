#include "fx/tracker/appearance.h"

#include <algorithm>
#include <cmath>

namespace fx {

namespace {

// One channel of the thumbnail at (x, y) in pixels (pixel centres at .5),
// bilinear, clamped to the picture.
struct Sampler {
  const Thumbnail& p;

  void rgbAt(float x, float y, float out[3]) const {
    const float fx = std::clamp(x - 0.5f, 0.0f, static_cast<float>(p.width - 1));
    const float fy = std::clamp(y - 0.5f, 0.0f, static_cast<float>(p.height - 1));
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    const int x1 = std::min(x0 + 1, p.width - 1), y1 = std::min(y0 + 1, p.height - 1);
    const float ax = fx - static_cast<float>(x0), ay = fy - static_cast<float>(y0);
    const std::size_t row0 = static_cast<std::size_t>(y0) * static_cast<std::size_t>(p.width);
    const std::size_t row1 = static_cast<std::size_t>(y1) * static_cast<std::size_t>(p.width);
    for (int c = 0; c < 3; ++c) {
      const float a = p.rgb[(row0 + static_cast<std::size_t>(x0)) * 3 + static_cast<std::size_t>(c)];
      const float b = p.rgb[(row0 + static_cast<std::size_t>(x1)) * 3 + static_cast<std::size_t>(c)];
      const float d = p.rgb[(row1 + static_cast<std::size_t>(x0)) * 3 + static_cast<std::size_t>(c)];
      const float e = p.rgb[(row1 + static_cast<std::size_t>(x1)) * 3 + static_cast<std::size_t>(c)];
      out[c] = (a + (b - a) * ax) + ((d + (e - d) * ax) - (a + (b - a) * ax)) * ay;
    }
  }
};

float lumaOf(const float rgb[3]) { return 0.299f * rgb[0] + 0.587f * rgb[1] + 0.114f * rgb[2]; }

// Adds one colour to the histogram, shared between the two nearest levels of
// each channel so that a small change of light moves weight smoothly.
void addColour(float* bins, const float rgb[3], float weight) {
  int lo[3];
  float up[3];
  for (int c = 0; c < 3; ++c) {
    const float p = std::clamp(rgb[c], 0.0f, 255.0f) * (3.0f / 255.0f);
    lo[c] = std::min(static_cast<int>(p), 2);
    up[c] = p - static_cast<float>(lo[c]);
  }
  for (int corner = 0; corner < 8; ++corner) {
    float w = weight;
    int index = 0;
    for (int c = 0; c < 3; ++c) {
      const int high = (corner >> c) & 1;
      w *= high ? up[c] : 1.0f - up[c];
      index = index * 4 + lo[c] + high;
    }
    bins[index] += w;
  }
}

// The bin of each 8-bit local binary pattern: the 58 uniform patterns (at
// most two changes between 0 and 1 round the circle) one each, the rest 58.
struct UniformBins {
  std::uint8_t bin[256];
  UniformBins() {
    int next = 0;
    for (int code = 0; code < 256; ++code) {
      int changes = 0;
      for (int b = 0; b < 8; ++b) changes += ((code >> b) & 1) != ((code >> ((b + 1) & 7)) & 1);
      bin[code] = static_cast<std::uint8_t>(changes <= 2 ? next++ : Appearance::kIdBins - 1);
    }
  }
};

}  // namespace

void identityAt(const Thumbnail& picture, const float* landmarks, float w, Appearance& out, bool someCells) {
  out.identified = false;
  out.idCells = 0;
  if (picture.width <= 0 || picture.height <= 0 || !landmarks) return;
  const float W = static_cast<float>(picture.width), H = static_cast<float>(picture.height);
  // The eyes in thumbnail pixels, y down.
  const float ax = landmarks[0] * W, ay = (1.0f - landmarks[1]) * H;
  const float bx = landmarks[2] * W, by = (1.0f - landmarks[3]) * H;
  const float ex = bx - ax, ey = by - ay, eyes = std::sqrt(ex * ex + ey * ey);
  if (!(eyes >= kIdMinEyes) || !(eyes >= 0.2f * w * W)) return;
  // The crop: the eyes level, 0.4 of its side apart, a third of the way down;
  // one pixel more all round for the patterns' neighbours.
  constexpr int n = Appearance::kIdCells * Appearance::kIdCell, side = n + 2;
  const float step = eyes / (0.4f * static_cast<float>(n));
  const float ux = ex / eyes * step, uy = ey / eyes * step;  // one crop pixel to the right
  const float vx = -uy, vy = ux;                             // one crop pixel down
  const float midX = (ax + bx) / 2, midY = (ay + by) / 2;
  const float originU = -static_cast<float>(side) / 2 + 0.5f, originV = -(static_cast<float>(n) / 3 + 1) + 0.5f;
  const Sampler s{picture};
  float grey[side * side];
  bool inside[side * side];
  for (int v = 0; v < side; ++v) {
    for (int u = 0; u < side; ++u) {
      const float cu = originU + static_cast<float>(u), cv = originV + static_cast<float>(v);
      const float x = midX + cu * ux + cv * vx, y = midY + cu * uy + cv * vy;
      float rgb[3];
      s.rgbAt(x, y, rgb);
      grey[v * side + u] = lumaOf(rgb);
      inside[v * side + u] = x >= 0.0f && x <= W && y >= 0.0f && y <= H;
    }
  }
  // A cell counts where every sample it reads (its pixels and their ring) lies inside.
  constexpr int cellSide = Appearance::kIdCell;
  for (int c = 0; c < Appearance::kIdCells * Appearance::kIdCells; ++c) {
    const int x0 = (c % Appearance::kIdCells) * cellSide, y0 = (c / Appearance::kIdCells) * cellSide;
    bool all = true;
    for (int y = y0; y < y0 + cellSide + 2 && all; ++y) {
      for (int x = x0; x < x0 + cellSide + 2 && all; ++x) all = inside[y * side + x];
    }
    if (all) out.idCells |= 1u << c;
  }
  static const UniformBins bins;
  std::fill(out.identity, out.identity + Appearance::kIdCells * Appearance::kIdCells * Appearance::kIdBins, 0.0f);
  constexpr int dx[8] = {-1, 0, 1, 1, 1, 0, -1, -1}, dy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
  constexpr float share = 1.0f / (Appearance::kIdCell * Appearance::kIdCell);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const float c = grey[(y + 1) * side + x + 1];
      int code = 0;
      for (int k = 0; k < 8; ++k) code |= (grey[(y + 1 + dy[k]) * side + x + 1 + dx[k]] >= c ? 1 : 0) << k;
      const int cell = (y / Appearance::kIdCell) * Appearance::kIdCells + x / Appearance::kIdCell;
      out.identity[cell * Appearance::kIdBins + bins.bin[code]] += share;
    }
  }
  out.identified = !someCells;
}

float partIdentityLikeness(const Appearance& part, const Appearance& whole) {
  if (!whole.identified) return -1.0f;
  float sum = 0.0f;
  int cells = 0;
  for (int c = 0; c < Appearance::kIdCells * Appearance::kIdCells; ++c) {
    if (!(part.idCells & (1u << c))) continue;
    const float* a = part.identity + c * Appearance::kIdBins;
    const float* b = whole.identity + c * Appearance::kIdBins;
    for (int i = 0; i < Appearance::kIdBins; ++i) sum += std::sqrt(a[i] * b[i]);
    ++cells;
  }
  return cells >= kIdSomeCells ? std::min(sum / static_cast<float>(cells), 1.0f) : -1.0f;
}

float identityLikeness(const Appearance& a, const Appearance& b) {
  if (!a.identified || !b.identified) return -1.0f;
  constexpr int cells = Appearance::kIdCells * Appearance::kIdCells;
  float sum = 0.0f;
  for (int i = 0; i < cells * Appearance::kIdBins; ++i) sum += std::sqrt(a.identity[i] * b.identity[i]);
  return std::min(sum / cells, 1.0f);
}

Comparison compare(const Appearance& a, const Appearance& b) { return {identityLikeness(a, b), likeness(a, b)}; }

bool otherPeople(const Comparison& c) {
  if (c.identity < 0.0f || c.identity >= kSamePerson) return false;
  return c.identity < kOtherPerson || c.look < kHandOverLikeness;
}

bool sameFace(const Comparison& c) {
  return c.identity >= 0.0f ? c.identity >= kSamePerson : c.look >= kSameFaceLikeness;
}

void makeThumbnail(const std::uint8_t* rgba, int width, int height, Thumbnail& out) {
  out.width = out.height = 0;
  if (!rgba || width <= 0 || height <= 0) return;
  const int w = std::min(width, Thumbnail::kMaxWidth);
  const int h = std::max(1, static_cast<int>(static_cast<long>(height) * w / width));
  out.width = w;
  out.height = h;
  out.rgb.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  for (int ty = 0; ty < h; ++ty) {
    const int y0 = static_cast<int>(static_cast<long>(ty) * height / h);
    const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long>(ty + 1) * height / h));
    for (int tx = 0; tx < w; ++tx) {
      const int x0 = static_cast<int>(static_cast<long>(tx) * width / w);
      const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<long>(tx + 1) * width / w));
      unsigned sum[3] = {0, 0, 0};
      for (int y = y0; y < y1; ++y) {
        const std::uint8_t* p = rgba + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x0) * 4;
        for (int x = x0; x < x1; ++x, p += 4) {
          sum[0] += p[0];
          sum[1] += p[1];
          sum[2] += p[2];
        }
      }
      const unsigned n = static_cast<unsigned>((y1 - y0) * (x1 - x0));
      std::uint8_t* o = &out.rgb[(static_cast<std::size_t>(ty) * static_cast<std::size_t>(w) + static_cast<std::size_t>(tx)) * 3];
      for (int c = 0; c < 3; ++c) o[c] = static_cast<std::uint8_t>((sum[c] + n / 2) / n);
    }
  }
}

void appearanceAt(const Thumbnail& picture, float cx, float cy, float w, float h, Appearance& out) {
  out.valid = false;
  out.contrast = 0.0f;
  if (picture.width <= 0 || picture.height <= 0 || !(cx >= 0.0f && cx <= 1.0f && cy >= 0.0f && cy <= 1.0f) ||
      !(w > 0.0f && h > 0.0f)) {
    return;
  }
  const Sampler s{picture};
  const float W = static_cast<float>(picture.width), H = static_cast<float>(picture.height);
  const float left = (cx - w / 2) * W, top = (1.0f - cy - h / 2) * H;
  const float bw = w * W, bh = h * H;

  // The pattern: each cell the mean of 2 x 2 samples.
  constexpr int n = Appearance::kSide;
  float mean = 0.0f;
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      float sum = 0.0f;
      for (int sub = 0; sub < 4; ++sub) {
        float rgb[3];
        s.rgbAt(left + (static_cast<float>(c) + 0.25f + 0.5f * static_cast<float>(sub & 1)) * bw / n,
                top + (static_cast<float>(r) + 0.25f + 0.5f * static_cast<float>(sub >> 1)) * bh / n, rgb);
        sum += lumaOf(rgb);
      }
      out.pattern[r * n + c] = sum / 4;
      mean += sum / 4;
    }
  }
  mean /= n * n;
  float squares = 0.0f;
  for (float& v : out.pattern) {
    v -= mean;
    squares += v * v;
  }
  out.contrast = std::sqrt(squares / (n * n));
  const float norm = std::sqrt(squares);
  for (float& v : out.pattern) v = norm > 1e-3f ? v / norm : 0.0f;

  // The colours of the box's middle, where the face is rather than what is around it.
  std::fill(out.colour, out.colour + Appearance::kBins, 0.0f);
  constexpr int samples = 16;
  for (int r = 0; r < samples; ++r) {
    for (int c = 0; c < samples; ++c) {
      float rgb[3];
      s.rgbAt(left + bw * (0.15f + 0.7f * (static_cast<float>(c) + 0.5f) / samples),
              top + bh * (0.1f + 0.8f * (static_cast<float>(r) + 0.5f) / samples), rgb);
      addColour(out.colour, rgb, 1.0f / (samples * samples));
    }
  }
  out.valid = true;
}

float patternLikeness(const Appearance& a, const Appearance& b) {
  if (!a.valid || !b.valid) return 0.0f;
  float dot = 0.0f;
  for (int i = 0; i < Appearance::kSide * Appearance::kSide; ++i) dot += a.pattern[i] * b.pattern[i];
  return std::clamp(dot, -1.0f, 1.0f);
}

float likeness(const Appearance& a, const Appearance& b) {
  if (!a.valid || !b.valid) return 0.0f;
  // Bhattacharyya coefficient of the histograms.
  float colour = 0.0f;
  for (int i = 0; i < Appearance::kBins; ++i) colour += std::sqrt(a.colour[i] * b.colour[i]);
  return 0.5f * std::min(colour, 1.0f) + 0.5f * std::max(patternLikeness(a, b), 0.0f);
}

}  // namespace fx

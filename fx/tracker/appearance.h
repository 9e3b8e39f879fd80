// What a face looks like, to tell faces apart and to see whether a face is
// still where its track was: a small copy of each detection picture (the
// thumbnail), and, for a box in it, a colour histogram and a coarse luma
// pattern (the appearance).
//
// The thumbnail is made on the detection worker (or, in synchronous mode, on
// the render thread) from the picture the detector saw; appearances are read
// from it on the render thread. No allocation once the thumbnail's storage is
// large enough.
#pragma once

#include <cstdint>
#include <vector>

namespace fx {

/// An RGB copy of a detection picture, area-averaged to at most kMaxWidth
/// columns; row 0 is the top of the picture.
struct Thumbnail {
  static constexpr int kMaxWidth = 256;
  int width = 0, height = 0;  ///< 0: no picture
  std::vector<std::uint8_t> rgb;
};

/// Makes `out` from an RGBA picture (rows packed, 4 bytes a pixel, row 0 the top).
void makeThumbnail(const std::uint8_t* rgba, int width, int height, Thumbnail& out);

/// How a box of a thumbnail looks.
struct Appearance {
  static constexpr int kSide = 8;   ///< the luma pattern is kSide x kSide
  static constexpr int kBins = 64;  ///< 4 x 4 x 4 levels of red, green, blue
  bool valid = false;               ///< false: no picture, or the box lies outside it
  float contrast = 0.0f;            ///< standard deviation of the pattern's luma, 0..255
  float pattern[kSide * kSide] = {};  ///< luma less its mean, scaled to unit length (zero when flat)
  float colour[kBins] = {};           ///< histogram of the box's middle, summing to 1

  // Who it is: histograms of local binary patterns (the 58 uniform ones and
  // the rest) over kIdCells x kIdCells cells of a grey crop aligned on the
  // eyes, each summing to 1. What separates two people in the same light,
  // where colours and the coarse pattern do not.
  static constexpr int kIdCells = 3;
  static constexpr int kIdCell = 12;  ///< pixels a cell side of the aligned crop
  static constexpr int kIdBins = 59;
  bool identified = false;            ///< false: no landmarks, or the face too small or turned
  float identity[kIdCells * kIdCells * kIdBins] = {};
  /// Bit i: cell i of the identity (row by row from the top left) was read
  /// from inside the picture. A face cut by the picture's edge may have an
  /// identity of some cells only (identityAt's `someCells`).
  unsigned idCells = 0;
};

/// The appearance of the box of centre (cx, cy) and size (w, h), normalised
/// to the picture with origin bottom-left and y up, as the tracker's boxes
/// are. Invalid when the thumbnail is empty or the box's centre lies outside it.
void appearanceAt(const Thumbnail& picture, float cx, float cy, float w, float h, Appearance& out);

/// Reads `out`'s identity from the face whose five landmarks (normalised,
/// origin bottom-left, as a detection's) and box width `w` are given; leaves
/// it unidentified where the eyes lie under kIdMinEyes thumbnail pixels
/// apart or closer than a fifth of the box's width (a profile).
/// With `someCells` (a face cut by the picture's edge) it stays
/// unidentified and reads only the cells that lie inside the picture
/// (idCells), for partIdentityLikeness.
void identityAt(const Thumbnail& picture, const float* landmarks, float w, Appearance& out, bool someCells = false);
constexpr float kIdMinEyes = 8.0f;
/// How alike the cells an edge-cut face's identity has (idCells) are to
/// an identified face's, 0..1; -1 when they have fewer than kIdSomeCells.
float partIdentityLikeness(const Appearance& part, const Appearance& whole);
constexpr int kIdSomeCells = 6;  ///< two of the three columns, or rows

/// How alike two identities are, 0..1 (Bhattacharyya coefficient of the
/// cells' histograms, averaged); -1 when either is unidentified.
float identityLikeness(const Appearance& a, const Appearance& b);
/// Two identities at least this alike are one person, and under
/// kOtherPerson two people; in between, they may be either. Set from
/// bench/face_identity (every face of the sample photos and frames of three
/// webcam clips, two sizes, three lights): one person came out 0.80 to 1.00,
/// two people 0.55 to 0.82.
constexpr float kSamePerson = 0.85f;
constexpr float kOtherPerson = 0.78f;
/// An identity this alike is one person beyond doubt, also at the 45-pixel
/// faces where two people came out as alike as 0.87.
constexpr float kSurePerson = 0.9f;
/// Whether two faces are surely one person.
inline bool samePerson(const Appearance& a, const Appearance& b) { return identityLikeness(a, b) >= kSamePerson; }
/// Two appearances compared once: their identities' likeness (-1 when
/// either is unidentified) and their looks' (0 when either is invalid).
struct Comparison {
  float identity = -1.0f;
  float look = 0.0f;
};
Comparison compare(const Appearance& a, const Appearance& b);

/// Whether two faces are surely two people: both identified, and their
/// identities unalike, or not alike enough for one person while their looks
/// are unalike too (likeness under kHandOverLikeness).
bool otherPeople(const Comparison& c);
inline bool otherPeople(const Appearance& a, const Appearance& b) { return otherPeople(compare(a, b)); }

/// Whether two faces are one person coming back: by their identities where
/// both are identified, else by their looks (kSameFaceLikeness).
bool sameFace(const Comparison& c);
inline bool sameFace(const Appearance& a, const Appearance& b) { return sameFace(compare(a, b)); }

/// The correlation of two luma patterns, -1..1; 0 when either is flat.
float patternLikeness(const Appearance& a, const Appearance& b);

/// Two faces at least this alike (likeness) are taken for one person: a face
/// that comes back gets its number back. Set from the sample photos: one face
/// in two pictures stays above it, two people stay below it.
constexpr float kSameFaceLikeness = 0.9f;
/// A face beside a track's place this alike may continue the track.
constexpr float kHandOverLikeness = 0.6f;
/// A track's place whose pattern is at least this like its face's still shows it.
constexpr float kStillThereLikeness = 0.5f;

/// How alike two appearances are, 0..1 (the same box of the same picture is
/// 1); 0 when either is invalid.
float likeness(const Appearance& a, const Appearance& b);

}  // namespace fx

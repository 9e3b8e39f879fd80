// The HUD of one frame as a stage of its own: plain inputs (view, tracks,
// parameters, times, the wall-clock time as a value) in, plain outputs (quad
// lists in layers, card rectangles, the texts) out. CPU only: no GL, no host.
//
// Layers lie on top of each other in order: the camera screen (layout, face
// strip) first, then the sparkles (when on), then one layer per face (box,
// label, connector, tag, card), then the scan sweep. A layer's quads and its texts are drawn
// before the next layer, so nothing of a lower layer shows through a card.
#pragma once

#include "effect/hud_choices.h"
#include "effect/camera_looks.h"
#include "fx/tracker/face_track.h"
#include "hud/msdf_font.h"
#include "hud/quad_list.h"

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace spyglass {

/// An opacity at or below this cannot be seen: nothing is drawn for it.
constexpr float kMinVisibleOpacity = 0.001f;

/// A rectangle in output pixels (left, bottom, right, top).
struct Rect {
  float left, bottom, right, top;
};

/// Whether two rectangles share some area (touching edges do not).
inline bool meets(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}

/// Which font (and so which text list) a text uses.
enum class HudFont { Orbitron, ShareTech };

/// The HUD's parameter values (option indices already rounded).
struct HudParams {
  int layoutIndex = 0;   ///< "HUD Layout": a row of kHudLayouts (clamped when read)
  int boxStyle = 0;      ///< "Box Style": a row of kBoxStyles (outside the table: no box)
  bool idCard = true;    ///< "ID Card"
  float cardSize = 1;    ///< "Card Size"
  float revealTime = 1.6f;
  bool faceStrip = true;
  bool sparkle = true;
  int whenNoFace = 0;    ///< 0 Scan Sweep, 1 Nothing, 2 Demo Target
  float mix = 1;         ///< "Mix": every opacity is multiplied by it
  std::string_view cameraName, statusText, codePrefix, infoLines;  ///< UTF-8

  const HudLayoutChoice& layout() const { return hudLayoutOf(layoutIndex); }
  const BoxStyleChoice& box() const { return boxStyleOf(boxStyle); }
  /// Whether "Box Style" draws a box (and its label) round each face.
  bool boxShown() const { return box().mode != kNoBox; }
};

/// Where a face's portrait lies in the portrait store's texture: the slot
/// of a face id, texture coordinates of its lower-left and upper-right corners.
struct PortraitSlot {
  int id = 0;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

/// A window of the picture: centre and half extents, in the picture's 0..1
/// (origin bottom-left, y up, as the tracks).
struct PictureWindow {
  float cx, cy, halfW, halfH;
};

/// The window of a face's portrait on its card (the face strip shows a part
/// of it) in a picture of width / height `aspect`: the face and some of its
/// hair and neck, a little taller than wide.
inline PictureWindow portraitWindow(const fx::FaceTrack& t, float aspect) {
  const float halfH = 1.35f * t.h / 2;
  return {t.cx, t.cy + 0.05f * t.h, halfH / aspect / 0.92f, halfH};
}

/// Everything one frame's HUD is made from.
struct HudInput {
  float width = 0, height = 0;  ///< output pixels
  float unit = 1;               ///< HUD size unit (hudUnitFor)
  Rect hudRect = {0, 0, 0, 0};  ///< the frame the HUD is laid out in
  Rgb accent = {1, 1, 1};       ///< the camera look's HUD colour
  Rgb boxColor = {1, 0, 0};     ///< "Box Color"
  const fx::FaceTrack* tracks = nullptr;  ///< sorted by id; the synthetic target included
  int trackCount = 0;
  int visibleCount = 0;         ///< tracks above alpha 0.01, the synthetic target not counted
  bool syntheticActive = false;
  double effectTime = 0;        ///< seconds; runs for days, so double (see shaderTime)
  double rescanTime = -1;       ///< effectTime of the last "Rescan", -1 before any
  float maxU = 1, maxV = 1;     ///< the input texture's extent
  bool inputTopLeft = false;    ///< the input texture holds the picture's top row first
  /// The faces' slots in the portrait store, whose texture the pictures then
  /// sample; none: the pictures sample the input texture.
  const PortraitSlot* portraits = nullptr;
  int portraitCount = 0;
  /// Every face the detector found (tracked or not) as the boxes of faceBoxOf
  /// would be: no card, label or connector covers them.
  const Rect* foundFaces = nullptr;
  int foundCount = 0;
  std::tm wallClock{};          ///< local date and time the layouts show
  HudParams params;
  bool wholeShapes = false;     ///< hollow shapes as one quad each, not four bands (reference drawing)
};

/// The two fonts' tables; a font with atlasTexture 0 draws no text.
struct HudFonts {
  const hud::MsdfFont* orbitron = nullptr;
  const hud::MsdfFont* shareTech = nullptr;
};

/// One text of the frame, as laid out (kept for checking and measuring).
struct HudText {
  HudFont font;
  int begin, length;  ///< in HudOutput::textChars
  float x, y, size;   ///< baseline anchor and cap height, pixels
  int align;
  Rgb colour;
  float alpha;        ///< before "Mix"
  int layer;
  Rect rect;          ///< what its glyphs cover
  int vertexBegin, vertexEnd;  ///< its glyphs' vertices in its font's list
};

/// The side of its face a card sits on.
enum class CardSide { Right, Left, Above, Below };
struct CardPlace {
  Rect rect = {0, 0, 0, 0};  ///< the card's paper, unrolled
  CardSide side = CardSide::Right;
  float scale = 1.0f;        ///< of the card's own width: smaller where it had no room
};

/// One face as the frame drew it, for those who follow it from outside (the
/// track export): output pixels, origin bottom-left.
struct HudFaceShown {
  int id = 0;
  float confidence = 0;
  float opacity = 0;            ///< the track's alpha x "Mix"
  Rect box = {0, 0, 0, 0};      ///< the lock-on box as drawn (zoom included), whatever "Box Style"
  bool card = false;            ///< its ID card shows (has begun to unroll)
  CardSide cardSide = CardSide::Right;  ///< the side of its face the card is on
  Rect cardRect = {0, 0, 0, 0}; ///< the card's paper as far as it has unrolled
  bool portrait = false;        ///< the card's photo area shows (glitch blocks or the face)
  Rect portraitRect = {0, 0, 0, 0};
};

/// What a face's card keeps from one frame to the next.
struct CardMemory {
  int id = 0;
  CardSide side = CardSide::Right;
  Rect rect = {0, 0, 0, 0};  ///< where it was drawn
  double sideSince = 0;      ///< effect time at which it took this side
  float scale = 1.0f;        ///< CardPlace::scale
  bool shown = true;         ///< drawn in the last frame; else it waits for room
  double hiddenSince = 0;    ///< effect time at which it lost its room
  double openedAt = -1e9;    ///< effect time at which it opened where it is (it unrolls from there)
  float faceX = 0, faceY = 0;  ///< its face's centre when it was drawn: it is carried with its face
  bool seen = false;         ///< its face is in the frame being built
};

/// What a face's readouts keep from one frame to the next, so that they
/// change on a real change only: its score followed over a second, the
/// percentage shown (it moves when the score has moved 5 points from it, at
/// most once a second), and the card's width (followed over a second, and
/// moved when it is 4 units from what is shown).
struct FaceReadout {
  int id = 0;
  float confidence = 0;
  int percent = 0;
  double percentSince = 0;  ///< effect time the percentage has shown from
  double updated = 0;       ///< effect time of the last update
  float width = 0;          ///< the card's width followed over a second, pixels
  float cardWidth = 0;      ///< as shown, whole pixels
  bool seen = false;        ///< updated in the frame being built
};

/// Where one face's label and card go in a frame (planned before any is drawn).
struct FacePlan {
  int percent = 0;          ///< the percentage its label shows (FaceReadout)
  float cardWidth = 0;      ///< its card's width S, pixels
  bool label = false;       ///< the box label shows (there is room for it)
  float labelX = 0, labelY = 0;
  float labelSize = 0;      ///< its cap height, pixels: follows the face's size
  Rect labelRect = {0, 0, -1, -1};
  bool card = false;        ///< the card shows (there is room for it)
  CardPlace place;
  float cardAge = 1e9f;     ///< seconds since it opened at its place: it unrolls as a new card does
};

/// What lies in one layer: vertex ranges of the three lists, and what it covers.
struct HudLayer {
  int uiBegin = 0, uiEnd = 0;
  int orbitronBegin = 0, orbitronEnd = 0;
  int shareTechBegin = 0, shareTechEnd = 0;
  int footprintBegin = 0, footprintEnd = 0;  ///< its rectangles in HudOutput::footprints
  Rect bounds = {0, 0, -1, -1};              ///< around its footprints; empty (left > right) without any
};

/// Consecutive layers that can be drawn as one: their UI quads, then their texts.
struct HudDrawRange {
  int uiBegin, uiCount;
  int orbitronBegin, orbitronCount;
  int shareTechBegin, shareTechCount;
};

/// The frame's HUD. Containers keep their capacity from frame to frame.
struct HudOutput {
  hud::QuadList ui;         ///< UI quads (the "fs_ui" program)
  hud::QuadList orbitron;   ///< OrbitronBold glyphs
  hud::QuadList shareTech;  ///< ShareTechMono glyphs
  std::vector<HudLayer> layers;
  /// What each piece covers: its rectangle, or for a frame or outline the
  /// four bands along its edges (its inside stays clear).
  std::vector<Rect> footprints;
  std::vector<Rect> cardRects;  ///< one per card placed, in face order
  std::vector<Rect> reserved;   ///< what the layout covers: cards keep off it
  Rect frameLine = {0, 0, -1, -1};  ///< the layout's frame line (its centre), when it has one: labels and cards keep off it
  std::vector<HudText> texts;
  std::u32string textChars;
  std::vector<HudFaceShown> faces;  ///< one per face drawn, in drawing order
  std::vector<FacePlan> plans;      ///< one per face drawn, in drawing order
  /// Each shown card's side and place, kept from frame to frame (clear()
  /// leaves it): a card keeps its side while it fits and slides to a new place.
  std::vector<CardMemory> cards;
  /// Each shown face's readouts, kept from frame to frame (clear() leaves it).
  std::vector<FaceReadout> readouts;

  // Working memory of the stage, kept so that steady frames allocate nothing.
  std::u32string utf32Scratch, layoutScratch, infoScratch, fitScratch, lineScratch;
  std::u32string codePrefixShown;  ///< "Code Prefix" as every card of the frame shows it (cut for the narrowest)
  std::vector<std::u32string> infoLines;  ///< "Info Lines" split, for every card of the frame
  std::vector<hud::GlyphQuad> glyphScratch;
  std::vector<Rect> blockedScratch;  ///< what the cards being placed must not cover
  /// The faces of the frame as planFaces keeps clear of them: the shown
  /// tracks' faceBoxOf, then the found faces no shown track holds (its centre in one).
  std::vector<Rect> faceBoxes;
  /// The camera screen's pieces as they fade over faces (hud_stage.cpp).
  struct FadePiece {
    Rect rect;
    float k;
    int group;
    int quad;  ///< its first vertex in the UI list, or -1 for a text
    int text;  ///< its index in texts, or -1 for a quad
  };
  std::vector<FadePiece> fadeScratch;

  void clear();
  /// The characters of a text.
  std::u32string_view textOf(const HudText& t) const { return {textChars.data() + t.begin, static_cast<size_t>(t.length)}; }
};

/// The HUD unit of a W x H output: 1 at 1080 lines of a landscape output, from
/// the smaller side, and small enough that the layout's widest rows fit; on a
/// smaller output never below kMinHudUnit while the layout fits there.
float hudUnitFor(float width, float height);
/// The HUD of 720 lines: its texts are the smallest that stay legible.
constexpr float kMinHudUnit = 720.0f / 1080.0f;

/// The frame rectangle of a W x H output.
Rect hudRectFor(float width, float height);

/// Builds the whole HUD of a frame into `out` (cleared first).
void assembleHud(const HudInput& in, const HudFonts& fonts, HudOutput& out);

/// Merges consecutive layers that cover nothing of each other into draw ranges
/// (a layer's texts may then be drawn after a later layer's quads: harmless,
/// they do not meet). `ranges` is cleared first.
void drawRangesOf(const HudOutput& out, std::vector<HudDrawRange>& ranges);

// ---- pieces shared by the HUD's parts ----

/// The three-digit number shown for a face: ((id x 37 + 15) mod 990) + 10.
int faceCode(int id);
/// Label and card percentages of a confidence.
int labelPercent(float confidence);
int cardPercent(float confidence);
/// Splits "Info Lines" at '|' and line feeds; the piece after the last separator always counts.
void splitInfoLines(const std::u32string& text, std::vector<std::u32string>& lines);
/// The age a face's lock-on and card are drawn at: its age, or the time since
/// "Rescan" when that is shorter (not while the synthetic target shows).
float effectiveAge(const fx::FaceTrack& track, double effectTime, double rescanTime, bool syntheticActive);
/// The synthetic target of a frame at effect time t and the output's aspect.
fx::FaceTrack syntheticTarget(double t, float aspect);

/// Seconds after which the time the shaders animate with starts again.
/// A float holds whole hours to a quarter of a millisecond, and every
/// periodic animation of the shaders (grain, rolling bar, glitch steps,
/// sparkles, blinks) repeats within an hour, so the hourly wrap is unseen.
constexpr double kShaderTimePeriod = 3600.0;
/// The effect time as the shaders (and CPU code that must agree with them)
/// read it: wrapped to [0, kShaderTimePeriod).
float shaderTime(double effectTime);

}  // namespace spyglass

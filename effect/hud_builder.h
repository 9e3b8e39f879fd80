// The one place HUD pieces add to a frame's HUD: quads and texts go into the
// current layer, and the add calls own the rule for what is too small or too
// faint to draw. Private to the HUD stage's files.
#pragma once

#include "effect/hud_stage.h"

namespace spyglass {

/// Letters less tall than this are a smudge, not a text: left out (and the
/// plate a text sits on with it).
constexpr float kMinTextSize = 6.0f;  ///< cap height, pixels

class HudBuilder {
 public:
  HudBuilder(const HudInput& in, const HudFonts& fonts, HudOutput& out);

  const HudInput& in;
  HudOutput& out;

  /// Starts the next layer: what follows lies on top of everything before.
  void beginLayer();
  /// While on, every piece added is also recorded in `out.reserved` (the layout's pieces).
  void setReserving(bool on) { reserving_ = on; }

  /// Adds a UI quad with local coordinates (0, 0) to (width, height), A = (mode,
  /// width, height, param), colour with opacity x "Mix". Skipped when a side is
  /// 0.5 pixel or less or the final opacity 0.001 or less.
  void quad(float x0, float y0, float x1, float y1, int mode, float param, const Rgb& colour, float opacity);
  /// A filled quad (mode 0) over `outer` except `hole`: up to four quads
  /// around the hole, for a panel whose middle something opaque covers anyway
  /// (the whole quad when `in.wholeShapes` is set or the hole misses it).
  void fillAround(const Rect& outer, const Rect& hole, const Rgb& colour, float opacity);
  /// Adds a picture quad (mode 5): input-texture coordinates (s0, t0)-(s1, t1),
  /// white at opacity x "Mix"; the same skip rule.
  void picture(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1, float opacity);
  /// Adds a text (UTF-8 or UTF-32) with drawText's anchor, size and alignment;
  /// skipped when it is empty, its font is not loaded or alpha x "Mix" is 0.001 or less.
  void text(HudFont font, std::string_view utf8, float x, float y, float size, int align, const Rgb& colour, float alpha,
            float tracking = 0.06f);
  void text(HudFont font, std::u32string_view text, float x, float y, float size, int align, const Rgb& colour,
            float alpha, float tracking = 0.06f);
  /// A text over the picture: on a dark backing plate that keeps light ink
  /// readable over any picture (the plate covers the text's rectangle with a
  /// margin; nothing when the text is not drawn).
  void platedText(HudFont font, std::string_view utf8, float x, float y, float size, int align, const Rgb& colour,
                  float alpha, float tracking = 0.06f);
  /// A text on a solid plate of `plate` colour, its ink black or white,
  /// whichever reads better on that colour (at least 4.58 : 1 on any colour).
  void taggedText(HudFont font, std::string_view utf8, float x, float y, float size, int align, const Rgb& plate,
                  float alpha, float tracking = 0.06f);
  /// What a text would cover if added with these arguments (empty, left >
  /// right, when it would not be drawn: empty, its font not loaded, or too small).
  Rect textRect(HudFont font, std::u32string_view text, float x, float y, float size, int align,
                float tracking = 0.06f);
  Rect textRect(HudFont font, std::string_view utf8, float x, float y, float size, int align, float tracking = 0.06f);
  /// Fits a text into `width` pixels: shrunk, down to `minSize` at most, then
  /// cut and ended with "...". The text to draw is left in `fitted`; returns
  /// its size, 0 when not even the dots fit (or the font is not loaded).
  float fitText(HudFont font, std::u32string_view text, float size, float minSize, float width,
                std::u32string& fitted, float tracking = 0.06f);
  /// platedText fitted into `width` pixels (fitText).
  void platedTextIn(HudFont font, std::string_view utf8, float x, float y, float size, float minSize, float width,
                    int align, const Rgb& colour, float alpha);

 private:
  /// `rim` pixels of dark edge round the plate (0: none).
  void textOnPlate(HudFont font, std::string_view utf8, float x, float y, float size, int align, const Rgb& ink,
                   float alpha, const Rgb& plate, float plateOpacity, float tracking, float rim = 0);
  /// Closes the current layer over what was just added, covering `r` (or, for
  /// a hollow shape, bands `band` wide along its edges).
  void grow(const Rect& r, float band = 0.0f);
  const HudFonts& fonts_;
  bool reserving_ = false;
};

// The pieces, in the files named after them.
void drawClassicFrame(HudBuilder& builder);                 ///< hud_layouts.cpp
void drawBigClock(HudBuilder& builder);                     ///< hud_layouts.cpp
void drawFaceStrip(HudBuilder& builder, float x, float y);  ///< face_strip.cpp
/// Box, label and (with "ID Card") the card of one face; t = its effective age (face_overlays.cpp).
void drawFace(HudBuilder& builder, const fx::FaceTrack& track, float t, const FacePlan& plan);
void drawScanSweep(HudBuilder& builder);                    ///< no_face.cpp
void drawSparkles(HudBuilder& builder);                     ///< sparkles.cpp
/// The part `part` (0..1 of its width and height, from its lower-left
/// corner) of a face's portrait window over `area`: from the portrait store
/// when the frame has one, else from the input picture, the window kept
/// inside the picture; what a window larger than the picture cannot show is
/// dark (face_picture.cpp).
void drawFacePicture(HudBuilder& builder, const Rect& area, const fx::FaceTrack& track, const Rect& part,
                     float opacity);

/// The ink, black or white, that reads better on a colour (WCAG contrast).
Rgb inkFor(const Rgb& background);
/// WCAG contrast of two colours, 1..21.
float contrastOf(const Rgb& a, const Rgb& b);
/// `colour`, or where it is of about the hue of `ground` (within kSameHue
/// in RGB) and has under `contrast` against it, the least mix of it with
/// white (else black) that has it: its hue kept, lighter or darker. A colour
/// of another hue stands out by its hue (red on green).
Rgb readableOn(const Rgb& colour, const Rgb& ground, float contrast);
constexpr float kSameHue = 0.6f;
/// The margin a plate of platedText or taggedText keeps around a text of cap height `size`.
Rect plateAround(const Rect& text, float size);

/// Where a card `cardWidth` wide (1.62 times as tall) goes beside `face`
/// (its box without the lock-on zoom): inside the frame, never over a
/// rectangle of `blocked` (every face's box, the texts and the cards placed
/// before), and off the faces' label room and the reserved areas where room
/// allows. Right, left, above, below (in the order the face's side of the
/// picture suggests), each level with the box's top, middle or bottom (or
/// left, centre, right), beside the box or further out, but never more than
/// kMaxCardDistance card widths from the box. A card that was placed before
/// (`previous`) keeps its side while a place there is clear and not clearly
/// worse than the best, and for a short while after it changed sides. Where
/// there is no room at its width it is tried at 0.8 and 0.64 of it, never
/// under kMinCardWidth pixels; a card that has shrunk keeps its size while it
/// fits (CardPlace::scale). False when every place meets `blocked`
/// (card_placement.cpp).
constexpr float kMaxCardDistance = 2.0f;
constexpr float kCardScales[3] = {1.0f, 0.8f, 0.64f};
constexpr float kMinCardWidth = kMinTextSize / 0.06f;
constexpr float kCardHeightPerWidth = 1.62f;
/// A card opens (unrolls, or fades in once its face has shown) over this many seconds.
constexpr float kCardOpenSeconds = 0.3f;
bool placeCard(const HudInput& in, const HudOutput& out, const Rect& face, float cardWidth, bool preferRight,
               const std::vector<Rect>& blocked, const CardMemory* previous, CardPlace& place);
/// How far a card is from a face's box, in card widths (0 when they meet).
float cardDistance(const Rect& card, const Rect& face);
/// What a placed card covers with its shade and its tag.
/// The room a card of width `cardWidth` has for its code prefix, pixels.
float codePrefixRoom(HudBuilder& builder, float cardWidth);
/// The full connector from a face's box to its card on `side` (output pixels).
Rect connectorOf(const HudInput& in, CardSide side, const Rect& card, const Rect& face);
Rect cardFootprint(const HudInput& in, const Rect& card);
/// A face's box as the overlays draw it without the lock-on zoom, pixels.
Rect faceBoxOf(const HudInput& in, const fx::FaceTrack& track);
/// The lock-on box at effective age t: 25 % larger at first, settling in a
/// quarter second; cut at the picture's edges (a face half out of the picture).
Rect lockOnBoxOf(const HudInput& in, const fx::FaceTrack& track, float t);
/// The card's width S of a face (its height is 1.62 S), at least 100 pixels.
float cardWidthOf(const HudInput& in, const fx::FaceTrack& track);
/// The box label of a face ("#04  73%").
void faceLabel(const fx::FaceTrack& track, int percent, char* buffer, int size);
/// The cap height of a face's box label: 15 units, smaller on a small face
/// (the label no wider than its box), never under the legible size.
float labelSizeOf(const HudInput& in, const Rect& box);
/// Plans every visible face's label and card (face_plan.cpp): labels off
/// every face's box, the layout's texts and each other, then cards off every
/// face's box, text and card.
void planFaces(HudBuilder& builder);

}  // namespace spyglass

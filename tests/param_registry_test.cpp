// The parameter registry: registration, clamping, events, texts and display,
// seen both from the effect's reads and from the host-side table.
#include "fx/fx_plugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// A minimal effect with one parameter from each kind of registration call. Its GL hooks do
// nothing, so the tests can send host calls and compare them with the effect's own reads without
// drawing.
class RegistryEffect : public fx::FxPlugin {
 public:
  // The order of these calls fixes the indices that the tests expect. The colour comes last and
  // takes 5, 6 and 7; a call inserted earlier would shift those after it. finishParams closes the
  // list.
  RegistryEffect() {
    floatIndex = addFloatParam("Max Faces", 8.0f, 1.0f, 16.0f, "Detection");
    optionIndex = addOptionParam("Size", {"Fast", "Balanced", "Accurate"}, 1, "Detection");
    eventIndex = addEventParam("Rescan", "Faces");
    boolIndex = addBoolParam("Sparkle", true, nullptr);
    textIndex = addTextParam("Info Lines", "A|B", "Faces");
    colorIndex = addColorParam("Box Color", 0.95f, 0.08f, 0.08f, "Faces");
    finishParams();
  }
  // Each holds the index its registration call returned. colorIndex is the red component, with
  // green and blue at the next two.
  int floatIndex, optionIndex, eventIndex, boolIndex, textIndex, colorIndex;

  using fx::FxPlugin::paramDefs;

 protected:
  bool onInitGL() override { return true; }
  void onDeInitGL() override {}
  void onRender(const fx::FrameContext&) override {}
};

// Host-side calls take unsigned indices while the effect's own reads take int, which is why -1 is
// tried only on the latter.
std::uint32_t u(int i) { return static_cast<std::uint32_t>(i); }

// Five single parameters and three colour components make 8, and the effect and the host table
// must agree on that.
TEST(ParamRegistry, IndicesFollowRegistrationOrderAndColourTakesThree) {
  RegistryEffect fx;
  EXPECT_EQ(fx.floatIndex, 0);
  EXPECT_EQ(fx.optionIndex, 1);
  EXPECT_EQ(fx.textIndex, 4);
  EXPECT_EQ(fx.colorIndex, 5);
  EXPECT_EQ(fx.paramCount(), 8);
  EXPECT_EQ(fx.hostParams.count(), 8u);
}

// The host sees the default and the range in the parameter's own units, 8 within 1 to 16, and not
// scaled to 0 to 1. A value outside the range is still a success: 20 is stored as 16.
TEST(ParamRegistry, FloatKeepsUnclampedDefaultAndClampsHostValuesToItsRange) {
  RegistryEffect fx;
  const ffgl::HostParam* host = fx.hostParams.find(u(fx.floatIndex));
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->type, ffgl::kTypeStandard);
  EXPECT_FLOAT_EQ(host->defaultValue, 8.0f);
  EXPECT_FLOAT_EQ(host->minValue, 1.0f);
  EXPECT_FLOAT_EQ(host->maxValue, 16.0f);
  EXPECT_EQ(host->group, "Detection");

  // The in-range row stays last, because the display check after the loop reads the 8.5 it leaves
  // behind.
  struct Case { float sent, stored; } cases[] = {{20.0f, 16.0f}, {-3.0f, 1.0f}, {8.5f, 8.5f}};
  for (const Case& c : cases) {
    EXPECT_EQ(fx.SetFloatParameter(u(fx.floatIndex), c.sent), ffgl::kSuccess);
    EXPECT_FLOAT_EQ(fx.paramValue(fx.floatIndex), c.stored) << "sent " << c.sent;
  }
  EXPECT_STREQ(fx.GetParameterDisplay(u(fx.floatIndex)), "8.50");
}

// The stored value is not rounded; only the display picks a name. So 1.4 stays 1.4 and shows
// "Balanced", while 7 is first clamped to 2, the last index of three names.
TEST(ParamRegistry, OptionKeepsFractionAndDisplaysNearestName) {
  RegistryEffect fx;
  const ffgl::HostParam* host = fx.hostParams.find(u(fx.optionIndex));
  // This stops the test before element 2 is read from a shorter list.
  ASSERT_EQ(host->elements.size(), 3u);
  EXPECT_EQ(host->elements[2].name, "Accurate");
  EXPECT_FLOAT_EQ(host->elements[2].value, 2.0f);
  EXPECT_FLOAT_EQ(host->defaultValue, 1.0f);
  EXPECT_FLOAT_EQ(fx.paramDef(fx.optionIndex).maxValue, 2.0f);

  struct Case { float sent, stored; const char* display; } cases[] = {
      {1.4f, 1.4f, "Balanced"}, {1.6f, 1.6f, "Accurate"}, {7.0f, 2.0f, "Accurate"},
      {-1.0f, 0.0f, "Fast"}};
  for (const Case& c : cases) {
    EXPECT_EQ(fx.SetFloatParameter(u(fx.optionIndex), c.sent), ffgl::kSuccess);
    EXPECT_FLOAT_EQ(fx.paramValue(fx.optionIndex), c.stored) << "sent " << c.sent;
    EXPECT_STREQ(fx.GetParameterDisplay(u(fx.optionIndex)), c.display) << "sent " << c.sent;
  }
}

TEST(ParamRegistry, EventCountsRisingEdgesAndConsumesThemOnce) {
  RegistryEffect fx;
  EXPECT_FALSE(fx.consumeEvent(fx.eventIndex));
  // The sequence holds two rises from 0 to 1. The single consumeEvent below takes both, and the
  // next call finds nothing.
  for (float v : {0.0f, 1.0f, 1.0f, 0.0f, 1.0f}) fx.SetFloatParameter(u(fx.eventIndex), v);
  EXPECT_TRUE(fx.consumeEvent(fx.eventIndex));
  EXPECT_FALSE(fx.consumeEvent(fx.eventIndex));
  EXPECT_STREQ(fx.GetParameterDisplay(u(fx.eventIndex)), "On");
  // A held value counts no second edge; a non-event never counts.
  fx.SetFloatParameter(u(fx.eventIndex), 1.0f);
  // The bool makes the same rise from 0 to 1 as an event would, yet must not be reported as one.
  // Invalid indices likewise answer false.
  fx.SetFloatParameter(u(fx.boolIndex), 0.0f);
  fx.SetFloatParameter(u(fx.boolIndex), 1.0f);
  EXPECT_FALSE(fx.consumeEvent(fx.eventIndex));
  EXPECT_FALSE(fx.consumeEvent(fx.boolIndex));
  EXPECT_FALSE(fx.consumeEvent(-1));
  EXPECT_FALSE(fx.consumeEvent(99));
}

// The value itself reads back as 0 or 1, not only its text: 0.75 gives 1, and exactly 0.5 still
// counts as off.
TEST(ParamRegistry, BoolDisplaysOnOnlyAboveHalf) {
  RegistryEffect fx;
  fx.SetFloatParameter(u(fx.boolIndex), 0.75f);
  EXPECT_FLOAT_EQ(fx.paramValue(fx.boolIndex), 1.0f);
  EXPECT_STREQ(fx.GetParameterDisplay(u(fx.boolIndex)), "On");
  fx.SetFloatParameter(u(fx.boolIndex), 0.5f);
  EXPECT_FLOAT_EQ(fx.paramValue(fx.boolIndex), 0.0f);
  EXPECT_STREQ(fx.GetParameterDisplay(u(fx.boolIndex)), "Off");
}

TEST(ParamRegistry, TextIsCutAt4096BytesAndNullIsEmpty) {
  RegistryEffect fx;
  const std::uint32_t t = u(fx.textIndex);
  EXPECT_EQ(fx.hostParams.find(t)->defaultText, "A|B");
  // Longer than the limit on purpose: the extra 904 bytes are dropped and the call still reports
  // success.
  const std::string big(5000, 'x');
  EXPECT_EQ(fx.SetTextParameter(t, big.c_str()), ffgl::kSuccess);
  EXPECT_EQ(fx.paramText(fx.textIndex).size(), 4096u);
  EXPECT_EQ(fx.SetTextParameter(t, nullptr), ffgl::kSuccess);
  EXPECT_EQ(fx.paramText(fx.textIndex), "");
  // An emptied text is returned as an empty string, unlike an index past the end, for which
  // GetTextParameter returns null.
  EXPECT_STREQ(fx.GetTextParameter(t), "");
  EXPECT_EQ(fx.SetTextParameter(t, "NAME|RANK"), ffgl::kSuccess);
  EXPECT_STREQ(fx.GetParameterDisplay(t), "NAME|RANK");
  // A text sent to a float parameter fails and changes nothing.
  EXPECT_EQ(fx.SetTextParameter(u(fx.floatIndex), "12"), ffgl::kFail);
  EXPECT_FLOAT_EQ(fx.paramValue(fx.floatIndex), 8.0f);
  // Floats sent to a text parameter are clamped into [0, 1] and leave the text.
  EXPECT_EQ(fx.SetFloatParameter(t, 3.0f), ffgl::kSuccess);
  // A text parameter has a number beside its text, and the two are set independently: 3 becomes 1
  // here while the text stays.
  EXPECT_FLOAT_EQ(fx.paramValue(fx.textIndex), 1.0f);
  EXPECT_EQ(fx.paramText(fx.textIndex), "NAME|RANK");
}

// Infinities are refused, not clamped to the nearest bound. NaN needs a check of its own because
// it compares false with both ends of a range.
TEST(ParamRegistry, NonFiniteAndOutOfRangeRequestsFailAndChangeNothing) {
  RegistryEffect fx;
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()};
  for (float v : bad) {
    EXPECT_EQ(fx.SetFloatParameter(u(fx.floatIndex), v), ffgl::kFail);
    EXPECT_FLOAT_EQ(fx.paramValue(fx.floatIndex), 8.0f);
  }
  // The first index past the end, 8 here. Setters fail on it, while the reads give neutral
  // results: null for strings and 0 for the float.
  const std::uint32_t past = u(fx.paramCount());
  EXPECT_EQ(fx.SetFloatParameter(past, 0.5f), ffgl::kFail);
  EXPECT_EQ(fx.SetTextParameter(past, "x"), ffgl::kFail);
  EXPECT_EQ(fx.GetParameterDisplay(past), nullptr);
  EXPECT_EQ(fx.GetTextParameter(past), nullptr);
  EXPECT_FLOAT_EQ(fx.GetFloatParameter(past), 0.0f);
  EXPECT_FLOAT_EQ(fx.paramValue(-1), 0.0f);
  EXPECT_EQ(fx.paramText(99), "");
}

// The first component keeps the plain name and the other two get a suffix. All three share the
// group and the range 0 to 1, and each is clamped by itself.
TEST(ParamRegistry, ColourBecomesThreeNamedComponents) {
  RegistryEffect fx;
  struct Case { int offset; const char* name; std::uint32_t type; fx::ParamKind kind; const char* display; } cases[] = {
      {0, "Box Color", ffgl::kTypeRed, fx::ParamKind::ColorRed, "0.95"},
      {1, "Box Color_green", ffgl::kTypeGreen, fx::ParamKind::ColorGreen, "0.08"},
      {2, "Box Color_blue", ffgl::kTypeBlue, fx::ParamKind::ColorBlue, "0.08"}};
  for (const Case& c : cases) {
    const std::uint32_t i = u(fx.colorIndex + c.offset);
    const ffgl::HostParam* host = fx.hostParams.find(i);
    EXPECT_EQ(host->name, c.name);
    EXPECT_EQ(host->type, c.type);
    EXPECT_EQ(host->group, "Faces");
    EXPECT_FLOAT_EQ(host->minValue, 0.0f);
    EXPECT_FLOAT_EQ(host->maxValue, 1.0f);
    EXPECT_EQ(fx.paramDef(static_cast<int>(i)).kind, c.kind);
    EXPECT_STREQ(fx.GetParameterDisplay(i), c.display);
  }
  fx.SetFloatParameter(u(fx.colorIndex + 1), 1.5f);
  EXPECT_FLOAT_EQ(fx.paramValue(fx.colorIndex + 1), 1.0f);
}

// A host may send every default back after loading an effect. That must neither alter a value nor
// look like a press of the event.
TEST(ParamRegistry, PushingDefaultsBackChangesNothingAndCountsNoEvent) {
  RegistryEffect fx;
  for (std::uint32_t i = 0; i < fx.hostParams.count(); ++i) {
    const ffgl::HostParam* p = fx.hostParams.find(i);
    // The call has to match the type: a text sent to a float parameter fails, and a float sent to
    // a text parameter succeeds without restoring the text.
    const std::uint32_t r = ffgl::isTextType(p->type) ? fx.SetTextParameter(i, p->defaultText.c_str())
                                                      : fx.SetFloatParameter(i, p->defaultValue);
    EXPECT_EQ(r, ffgl::kSuccess) << p->name;
  }
  EXPECT_FLOAT_EQ(fx.paramValue(fx.floatIndex), 8.0f);
  EXPECT_FLOAT_EQ(fx.paramValue(fx.optionIndex), 1.0f);
  EXPECT_EQ(fx.paramText(fx.textIndex), "A|B");
  EXPECT_FALSE(fx.consumeEvent(fx.eventIndex));
}

}  // namespace

#include "effect/spyglass.h"

namespace {

// Halves go up, so 2.5 reads as 3, and -0.4 reads as 0. There is no upper bound, as 7 stays 7; the
// function is given no list size.
TEST(SpyglassParams, OptionValuesReadAsTheNearestIndex) {
  struct Case { float value; int index; } cases[] = {{2.4f, 2}, {2.5f, 3}, {-0.4f, 0}, {0.0f, 0}, {7.0f, 7}};
  for (const auto& c : cases) EXPECT_EQ(spyglass::optionIndex(c.value), c.index) << c.value;
}

// A text without the "|" separator is accepted and kept whole. The two fixed indices, 25 and 9,
// pin the registration order, so a parameter added ahead of them makes this test fail.
TEST(SpyglassParams, InfoLinesMayHoldASingleLine) {
  spyglass::Spyglass effect;
  const int lines = effect.params().infoLines;
  EXPECT_EQ(effect.SetTextParameter(static_cast<std::uint32_t>(lines), "ONLY ONE LINE"), ffgl::kSuccess);
  EXPECT_EQ(effect.paramText(lines), "ONLY ONE LINE");
  EXPECT_EQ(effect.params().mix, 25);
  EXPECT_EQ(effect.params().boxColor, 9);
}

}  // namespace

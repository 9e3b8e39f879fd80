// The plugin file as a host sees it before any GL instance exists: the
// information records, capabilities, the full parameter listing answered by
// the prototype, and the answers to malformed requests.
#include "headless/plugin_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using headless::PluginLibrary;

class HostInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plugin.load(SPYGLASS_PLUGIN_PATH)) << plugin.error();
    ASSERT_TRUE(plugin.initialise());
  }
  PluginLibrary plugin;
};

ffgl::FFMixed mixed(std::uint32_t v) {
  ffgl::FFMixed m;
  m.PointerValue = nullptr;
  m.UIntValue = v;
  return m;
}

ffgl::FFMixed mixedPtr(void* p) {
  ffgl::FFMixed m;
  m.PointerValue = p;
  return m;
}

TEST_F(HostInterface, InformationRecords) {
  const ffgl::PluginInfoStruct* info = plugin.info();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->APIMajorVersion, 2u);
  EXPECT_EQ(info->APIMinorVersion, 1u);
  EXPECT_EQ(std::string(info->PluginUniqueID, 4), "QOSP");
  EXPECT_EQ(std::memcmp(info->PluginName, "Qor FX Spyglass\0", 16), 0);
  EXPECT_EQ(info->PluginType, 0u);

  const ffgl::PluginExtendedInfoStruct* ext = plugin.extendedInfo();
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->PluginMajorVersion, 1u);
  EXPECT_EQ(ext->PluginMinorVersion, 0u);
  EXPECT_STREQ(ext->Description,
               "Surveillance camera look: finds every face, red crosshair boxes and ID cards that "
               "load with a glitch. 8 camera looks, 3 HUDs.");
  ASSERT_NE(ext->About, nullptr);
  EXPECT_GT(std::strlen(ext->About), 0u);
  EXPECT_EQ(ext->FreeFrameExtendedDataSize, 0u);
  EXPECT_EQ(ext->FreeFrameExtendedDataBlock, nullptr);
}

TEST_F(HostInterface, Capabilities) {
  struct Case { std::uint32_t number, answer; } cases[] = {
      {ffgl::kCapSetTime, 1}, {ffgl::kCapMinimumInputFrames, 1}, {ffgl::kCapMaximumInputFrames, 1},
      {ffgl::kCapTopLeftTextureOrientation, 1}, {0, 0}, {4, 0}, {12345, 0}};
  for (const auto& c : cases) EXPECT_EQ(plugin.capability(c.number), c.answer) << c.number;
}

struct Expected {
  const char* name;
  std::uint32_t type;
  float def;
  const char* text;  // default text of text parameters
  float min, max;
  const char* group;
  std::vector<const char*> elements;
};

TEST_F(HostInterface, ListsAll27ParametersBeforeAnyInstanceExists) {
  const std::vector<Expected> expected = {
      {"Camera Look", 11, 0, nullptr, 0, 1, "Look",
       {"Night Vision", "Thermal", "Blue Ops", "Red Alert", "Mono CCTV", "Amber Terminal",
        "Hacker Pixel", "Original Colors"}},
      {"HUD Layout", 11, 0, nullptr, 0, 1, "Look", {"Classic Frame", "Big Clock", "Minimal", "Off"}},
      {"Camera Name", 100, 0, "CAMERA 127", 0, 1, "Look", {}},
      {"Status Text", 100, 0, "SYSTEM ONLINE", 0, 1, "Look", {}},
      {"Scanlines", 10, 0.35f, nullptr, 0, 1, "Look", {}},
      {"Noise", 10, 0.35f, nullptr, 0, 1, "Look", {}},
      {"Glow", 10, 0.5f, nullptr, 0, 1, "Look", {}},
      {"Glitch", 10, 0.3f, nullptr, 0, 1, "Look", {}},
      {"Box Style", 11, 0, nullptr, 0, 1, "Faces",
       {"Red Crosshair", "Corner Brackets", "Circle Lock", "Full Box", "Off"}},
      {"Box Color", 2, 0.95f, nullptr, 0, 1, "Faces", {}},
      {"Box Color_green", 3, 0.08f, nullptr, 0, 1, "Faces", {}},
      {"Box Color_blue", 4, 0.08f, nullptr, 0, 1, "Faces", {}},
      {"ID Card", 0, 1, nullptr, 0, 1, "Faces", {}},
      {"Card Size", 10, 1.0f, nullptr, 0.5f, 2, "Faces", {}},
      {"Reveal Time", 10, 1.6f, nullptr, 0.3f, 5, "Faces", {}},
      {"Code Prefix", 100, 0, "CODE NO.", 0, 1, "Faces", {}},
      {"Info Lines", 100, 0, "SUBJECT ACQUIRED|FACE MATCH|ACCESS LEVEL 3", 0, 1, "Faces", {}},
      {"Face Strip", 0, 1, nullptr, 0, 1, "Faces", {}},
      {"Sparkle", 0, 1, nullptr, 0, 1, "Faces", {}},
      {"Rescan", 1, 0, nullptr, 0, 1, "Faces", {}},
      {"Detection Size", 11, 1, nullptr, 0, 1, "Detection", {"Fast", "Balanced", "Accurate", "Crowd"}},
      {"Min Confidence", 10, 0.55f, nullptr, 0.3f, 0.95f, "Detection", {}},
      {"Smoothing", 10, 0.5f, nullptr, 0, 1, "Detection", {}},
      {"Max Faces", 10, 8, nullptr, 1, 16, "Detection", {}},
      {"When No Face", 11, 0, nullptr, 0, 1, "Detection", {"Scan Sweep", "Nothing", "Demo Target"}},
      {"Mix", 10, 1, nullptr, 0, 1, "Output", {}},
      {"Auto Gain", 0, 1, nullptr, 0, 1, "Output", {}},
  };
  const auto rows = plugin.listParams();
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const Expected& e = expected[i];
    const auto& row = rows[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(row.name, e.name);
    EXPECT_EQ(row.type, e.type);
    if (e.text) {
      EXPECT_EQ(row.defaultText, e.text);
    } else {
      EXPECT_FLOAT_EQ(row.defaultValue, e.def);
    }
    EXPECT_FLOAT_EQ(row.minValue, e.min);
    EXPECT_FLOAT_EQ(row.maxValue, e.max);
    EXPECT_EQ(row.group, e.group);
    ASSERT_EQ(row.elements.size(), e.elements.size());
    for (size_t k = 0; k < e.elements.size(); ++k) {
      EXPECT_EQ(row.elements[k].first, e.elements[k]);
      EXPECT_FLOAT_EQ(row.elements[k].second, static_cast<float>(k));
    }
  }
}

TEST_F(HostInterface, GroupNameIsCutToTheHostBuffer) {
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  ffgl::GetParamGroupStruct q = {};
  q.parameterNumber = 20;  // "Detection"
  q.stringBuffer.address = buffer;
  q.stringBuffer.maxToWrite = 4;
  EXPECT_EQ(plugin.callPtr(ffgl::kGetParameterGroup, &q), ffgl::kSuccess);
  EXPECT_STREQ(buffer, "Det");
  EXPECT_EQ(buffer[4], '#');  // nothing beyond maxToWrite
  q.stringBuffer.maxToWrite = 0;
  EXPECT_EQ(plugin.callPtr(ffgl::kGetParameterGroup, &q), ffgl::kFail);
  q.stringBuffer.maxToWrite = 8;
  q.stringBuffer.address = nullptr;
  EXPECT_EQ(plugin.callPtr(ffgl::kGetParameterGroup, &q), ffgl::kFail);
}

TEST_F(HostInterface, MalformedRequestsAnswerFailureOrNull) {
  const std::uint32_t past = 27;
  // Indices past the end.
  EXPECT_EQ(plugin.call(ffgl::kGetParameterName, mixed(past)).PointerValue, nullptr);
  EXPECT_EQ(plugin.callUInt(ffgl::kGetParameterDefault, past), ffgl::kFail);
  EXPECT_EQ(plugin.callUInt(ffgl::kGetParameterType, past), ffgl::kFail);
  EXPECT_EQ(plugin.callUInt(ffgl::kGetNumParameterElements, past), ffgl::kFail);
  EXPECT_EQ(plugin.callUInt(ffgl::kGetParameterVisibility, past), ffgl::kFail);
  ffgl::GetRangeStruct range = {past, 0, 0};
  EXPECT_EQ(plugin.callPtr(ffgl::kGetRange, &range), ffgl::kFail);
  ffgl::GetParameterElementStruct element = {0, 8};  // "Camera Look" has 8 elements
  EXPECT_EQ(plugin.call(ffgl::kGetParameterElementName, mixedPtr(&element)).PointerValue, nullptr);
  EXPECT_EQ(plugin.callPtr(ffgl::kGetParameterElementValue, &element), ffgl::kFail);
  element = {4, 0};  // a standard parameter has no elements
  EXPECT_EQ(plugin.callPtr(ffgl::kGetParameterElementValue, &element), ffgl::kFail);

  // Null struct pointers where the code takes a pointer.
  for (std::uint32_t code : {ffgl::kGetRange, ffgl::kGetParameterGroup,
                             ffgl::kGetParameterElementValue, ffgl::kInstantiateGL}) {
    EXPECT_EQ(plugin.callPtr(code, nullptr), ffgl::kFail) << "code " << code;
  }
  EXPECT_EQ(plugin.call(ffgl::kGetParameterElementName, mixedPtr(nullptr)).PointerValue, nullptr);

  // Every instance request with a null instance.
  const std::uint32_t instanceCodes[] = {
      ffgl::kSetParameter, ffgl::kGetParameter,  ffgl::kGetInputStatus, ffgl::kProcessOpenGL,
      ffgl::kDeinstantiateGL, ffgl::kSetTime,    ffgl::kConnect,        ffgl::kDisconnect,
      ffgl::kResize,       ffgl::kSetBeatInfo,  ffgl::kSetHostInfo,    ffgl::kSetSampleRate,
      ffgl::kSetParameterElementValue, ffgl::kGetParameterEvents};
  double time = 1.0;
  for (std::uint32_t code : instanceCodes) {
    EXPECT_EQ(plugin.callPtr(code, &time, nullptr), ffgl::kFail) << "code " << code;
  }
  EXPECT_EQ(plugin.call(ffgl::kGetParameterDisplay, mixed(0), nullptr).PointerValue, nullptr);

  // Codes this plugin does not serve (49, enabling a capability, needs an instance).
  for (std::uint32_t code : {1u, 3u, 11u, 12u, 14u, 42u, 48u, 49u, 52u, 1000u}) {
    EXPECT_EQ(plugin.callUInt(code, 0), ffgl::kFail) << "code " << code;
  }
}

TEST_F(HostInterface, AnswersForFeaturesThePluginDoesNotRegister) {
  EXPECT_EQ(plugin.call(ffgl::kGetPluginShortName, mixed(0)).PointerValue, nullptr);
  EXPECT_EQ(plugin.callUInt(ffgl::kGetParameterUsage, 0), 0u);
  EXPECT_EQ(plugin.callUInt(ffgl::kGetNumFileParameterExtensions, 2), 0u);
  EXPECT_EQ(plugin.callUInt(ffgl::kGetNumElementSeparators, 0), 0u);
  EXPECT_EQ(plugin.callUInt(ffgl::kGetParameterVisibility, 3), 1u);
  EXPECT_EQ(plugin.call(ffgl::kGetParameterDisplayName, mixed(0)).PointerValue, nullptr);
}

TEST_F(HostInterface, DeinitialiseThenListAgain) {
  EXPECT_EQ(plugin.callUInt(ffgl::kDeinitialise, 0), ffgl::kSuccess);
  EXPECT_EQ(plugin.callUInt(ffgl::kDeinitialise, 0), ffgl::kSuccess);
  EXPECT_TRUE(plugin.initialise());
  EXPECT_EQ(plugin.paramCount(), 27u);
}

}  // namespace

// A program without a start-up call in its test environment: a registry used before the start-up call
// stops the test build with a message, and the start-up call alone, with no model made, registers every
// format and curve the framework uses.
#include "zadavu/builder/ZadavuStartUp.h"

#include "foundation/objects/core/Formatter.h"
#include "foundation/storage/values/FormatterRegistry.h"
#include "foundation/storage/values/ParameterFormat.h"
#include "foundation/storage/values/ValueCurve.h"
#include "foundation/storage/values/ValueRegistries.h"
#include "framework/application/parameters/IParamCurve.h"
#include "framework/application/parameters/ParamCurveRegistry.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace tz {
namespace {

// Death tests run first (GoogleTest orders them so), while the process has made no start-up call.
TEST(StartUpDeathTest, ARegistryUsedBeforeTheStartUpCallStopsTheTestBuild) {
    ASSERT_FALSE(valueRegistriesStarted());
    const char* message = "used before the start-up of the value registries: call registerZadavuFormats";
    EXPECT_DEATH((void)adoptRef(FormatterRegistry::instance().createFormatter("onoff")), message);
    EXPECT_DEATH((void)ParamFormatRegistry::instance().getFormat("percent"), message);
    EXPECT_DEATH((void)CurveRegistry::instance().createInterpolator("linear"), message);
    EXPECT_DEATH((void)adoptRef(ParamCurveRegistry::instance().createCurve("skew")), message);
}

TEST(StartUp, RegistersEveryFormatAndCurveWithoutAModel) {
    registerZadavuFormats();
    EXPECT_TRUE(valueRegistriesStarted());
    for (const char* name : {"onoff", "yesno", "lowhigh", "fahrenheit", "celsius", "ch_name", "Media.Gain",
                             "System.Percent", "percent.1"}) {
        EXPECT_TRUE(adoptRef(FormatterRegistry::instance().createFormatter(name))) << name;
        if (std::string_view(name).find('.') == std::string_view::npos) {
            EXPECT_NE(ParamFormatRegistry::instance().getFormat(name), nullptr) << name;
        }
    }
    for (const char* name : {"fadercurve", "fader", "fadergain", "skew", "metercurve", "linear"})
        EXPECT_TRUE(adoptRef(ParamCurveRegistry::instance().createCurve(name))) << name;

    // A second call adds nothing.
    const std::int32_t formats = ParamFormatRegistry::instance().countFormats();
    const std::int32_t formatters = FormatterRegistry::instance().count();
    const std::int32_t curves = CurveRegistry::instance().count();
    const std::int32_t paramCurves = ParamCurveRegistry::instance().count();
    registerZadavuFormats();
    EXPECT_EQ(ParamFormatRegistry::instance().countFormats(), formats);
    EXPECT_EQ(FormatterRegistry::instance().count(), formatters);
    EXPECT_EQ(CurveRegistry::instance().count(), curves);
    EXPECT_EQ(ParamCurveRegistry::instance().count(), paramCurves);
}

} // namespace
} // namespace tz

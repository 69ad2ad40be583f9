/*
 * Checks the link between parameters and the registry that ConfigurationComponent keeps in both
 * directions. Binding gives a parameter the name "section.key" and takes over a stored value;
 * after that a change announced by the parameter is written to the registry, and a change in the
 * registry is set on the parameter quietly. The tests watch both ends, with a parameter that logs
 * its setValue calls and an observer on the registry, so an echo in either direction shows up as
 * an extra entry. The registry, the root and the shared instance are process-wide, so the fixture
 * drops the instance before and after each test, and most tests use a section of their own.
 */
#include "framework/application/components/ConfigurationComponent.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/settings/Configuration.h"
#include "foundation/testing/ObjectTesting.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IntParam.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::RecordingObserver;

/** An integer parameter (0 to 100) that logs each setValue as "value/update" or "value/quiet". */
class LoggingIntParam : public IntParam {
public:
    // Calls the base version directly, so the starting value does not appear in calls.
    explicit LoggingIntParam(std::int32_t initial = 0) { IntParam::setValue(Variant(initial), false); }
    void setValue(const Variant& value, bool update) override {
        // Logged before IntParam handles the value, so the entry shows what was asked for and not
        // what was kept.
        calls.push_back(std::to_string(value.asInt()) + (update ? "/update" : "/quiet"));
        IntParam::setValue(value, update);
    }
    std::vector<std::string> calls;
};

// Answers -1 for a missing entry, so the tests store only values that are not negative.
std::int64_t storedInt(const char* section, const char* key) {
    Variant value;
    return Registry::instance().getValue(value, section, key) ? value.asInt() : -1;
}

/** Each test starts without the process-wide instance and with an observer on the registry; the root lets
    the instance go afterwards. */
class ConfigurationBinding : public ::testing::Test {
protected:
    // An instance left from elsewhere is dropped before the observer is attached, so the log
    // starts with this test's own events. TearDown detaches the observer before dropping the
    // instance for the same reason.
    void SetUp() override {
        dropInstance();
        Registry::instance().addObserver(registryLog.get());
    }
    void TearDown() override {
        Registry::instance().removeObserver(registryLog.get());
        dropInstance();
    }
    static void dropInstance() {
        // peekInstance looks without creating, so a test that bound nothing passes through here
        // unharmed.
        if (ConfigurationComponent* instance = ConfigurationComponent::peekInstance()) {
            ASSERT_TRUE(RootComponent::instance().removeChild(instance));
            // removeChild leaves the root's reference to the caller. Releasing it ends the
            // instance, and the shared pointer goes back to null with it.
            instance->release();
        }
        ASSERT_EQ(ConfigurationComponent::peekInstance(), nullptr);
    }
    /** Binds a new logging parameter; the instance owns it. */
    LoggingIntParam* bind(const char* section, const char* key, std::int32_t initial = 0) {
        auto* parameter = new LoggingIntParam(initial);
        parameter->calls.clear();
        // EXPECT and not ASSERT, because the ASSERT macros need a function that returns void. The
        // returned pointer is good until the instance is dropped.
        EXPECT_TRUE(ConfigurationComponent::addParameter(section, key, parameter));
        return parameter;
    }

    ObjectRef<RecordingObserver> registryLog = test::make(new RecordingObserver);
};

// ---- binding -------------------------------------------------------------------------------------------

struct BindCase {
    const char* what;
    const char* section;
    const char* key;
    bool stored;                    // the registry holds 7 at (section, key) before binding
    const char* name;               // the parameter's name after binding
    std::int32_t value;             // its value (3 when nothing was stored)
    std::vector<std::string> calls; // its setValue calls
};

void PrintTo(const BindCase& c, std::ostream* out) { *out << c.what; }

// In the last two rows a 7 is written beforehand and still the value stays 3 with no setValue
// call: an empty section or key gives no name, and without one nothing is taken from the registry.
const BindCase kBindCases[] = {
    {"stored value is taken quietly", "Test.Bind", "level", true, "Test.Bind.level", 7, {"7/quiet"}},
    {"section with dots",
     "GUI.ColorSchemes.Dark",
     "hostAppHue",
     true,
     "GUI.ColorSchemes.Dark.hostAppHue",
     7,
     {"7/quiet"}},
    {"missing value keeps the default", "Test.Bind", "absent", false, "Test.Bind.absent", 3, {}},
    {"empty key gives an empty name", "Test.Bind", "", true, "", 3, {}},
    {"empty section gives an empty name", "", "level", true, "", 3, {}},
};

class ConfigurationBind : public ConfigurationBinding, public ::testing::WithParamInterface<BindCase> {};

TEST_P(ConfigurationBind, NamesTheParameterAndTakesTheStoredValueWithoutWritingBack) {
    const BindCase& c = GetParam();
    if (c.stored) Registry::instance().setValue(c.section, c.key, Variant(7));
    // Storing the 7 announces a change of its own, which must not be counted against the binding.
    registryLog->messages.clear();
    LoggingIntParam* parameter = bind(c.section, c.key, 3);
    EXPECT_STREQ(parameter->getName().str(), c.name);
    EXPECT_EQ(parameter->getValue().asInt(), c.value);
    EXPECT_EQ(parameter->calls, c.calls);
    EXPECT_TRUE(registryLog->messages.empty()) << "binding writes nothing to the registry";
    // The controller is kept as an IParamListener, so the instance is cast to that interface
    // before the pointers are compared.
    EXPECT_EQ(parameter->getController(),
              static_cast<IParamListener*>(ConfigurationComponent::peekInstance()));
    EXPECT_EQ(parameter->getTag(), 0);
}

INSTANTIATE_TEST_SUITE_P(Values, ConfigurationBind, ::testing::ValuesIn(kBindCases), test::CaseName());

TEST_F(ConfigurationBinding, TheFirstBindingMakesConfigurationUnderTheRootAndLaterOnesReuseIt) {
    EXPECT_EQ(RootComponent::instance().findChildComponent(String("Configuration")), nullptr);
    bind("Test.Tree", "a");
    ConfigurationComponent* instance = ConfigurationComponent::peekInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(RootComponent::instance().findChildComponent(String("Configuration")), instance);
    EXPECT_TRUE(instance->getTitle().isEmpty());
    bind("Test.Tree", "b");
    EXPECT_EQ(ConfigurationComponent::peekInstance(), instance);
    EXPECT_EQ(instance->parameterCount(), 2);
    EXPECT_EQ(test::countOf(instance), 1) << "only the root holds it";
}

TEST_F(ConfigurationBinding, TheInstanceIsForgottenWhenTheRootLetsItGo) {
    bind("Test.Tree", "a");
    dropInstance(); // asserts the pointer is null again
    bind("Test.Tree", "b");
    ASSERT_NE(ConfigurationComponent::peekInstance(), nullptr);
    // A count of 2 would mean that the earlier instance, with its parameter a, had survived the
    // drop.
    EXPECT_EQ(ConfigurationComponent::peekInstance()->parameterCount(), 1) << "a new instance";
}

TEST_F(ConfigurationBinding, ANullParameterIsRefused) {
    EXPECT_FALSE(ConfigurationComponent::addParameter("Test.Null", "x", nullptr));
}

// ---- both directions, no echo --------------------------------------------------------------------------

TEST_F(ConfigurationBinding, AUserChangeIsWrittenOnceAndDoesNotComeBack) {
    LoggingIntParam* parameter = bind("Test.Echo", "gain");
    // The update flag makes the parameter tell the component, which writes 42 to the registry. The
    // registry announces that write in turn, and the component must not answer by setting the
    // parameter again.
    parameter->setValue(Variant(42), true);
    EXPECT_EQ(storedInt("Test.Echo", "gain"), 42);
    EXPECT_EQ(registryLog->messages, (std::vector<std::string>{"changed"}));
    EXPECT_EQ(registryLog->arguments, (std::vector<std::string>{"Test.Echo", "gain"}));
    EXPECT_EQ(parameter->calls, (std::vector<std::string>{"42/update"}))
        << "the store's announcement of our own "
           "write must not be set back";
    // The component observes again after writing.
    Registry::instance().setValue("Test.Echo", "gain", Variant(17));
    EXPECT_EQ(parameter->getValue().asInt(), 17);
}

TEST_F(ConfigurationBinding, AStoreChangeUpdatesTheParameterWithoutWritingBack) {
    LoggingIntParam* parameter = bind("Test.Follow", "mode");
    Registry::instance().setValue("Test.Follow", "mode", Variant(5));
    EXPECT_EQ(parameter->getValue().asInt(), 5);
    EXPECT_EQ(parameter->calls, (std::vector<std::string>{"5/quiet"}));
    // The single message comes from the test's own write. A second one would mean that the
    // component had stored the value it was just told about.
    EXPECT_EQ(registryLog->messages.size(), 1u) << "no second write from the component";
}

TEST_F(ConfigurationBinding, StoreChangesOfOtherKeysAreIgnored) {
    LoggingIntParam* parameter = bind("Test.Other", "mode");
    struct Change {
        const char* section;
        const char* key;
    };
    // Near misses: a longer key, a longer section, and a pair that joins to the same text,
    // "Test.Other.mode", but is split elsewhere. The last shows that section and key have to match
    // separately.
    for (const Change& change :
         {Change{"Test.Other", "modes"}, Change{"Test.Others", "mode"}, Change{"Test", "Other.mode"}})
        Registry::instance().setValue(change.section, change.key, Variant(9));
    EXPECT_TRUE(parameter->calls.empty());
    EXPECT_EQ(parameter->getValue().asInt(), 0);
}

TEST_F(ConfigurationBinding, FloatValuesTravelBothWays) {
    auto* parameter = new FloatParam;
    // Stored before the binding, so the first check covers the way in and the later change to 0.75
    // the way out.
    Registry::instance().setValue("Test.Float", "level", Variant(0.25));
    ASSERT_TRUE(ConfigurationComponent::addParameter("Test.Float", "level", parameter));
    EXPECT_DOUBLE_EQ(parameter->getValue().asDouble(), 0.25);
    parameter->setValue(Variant(0.75), true);
    Variant stored;
    ASSERT_TRUE(Registry::instance().getValue(stored, "Test.Float", "level"));
    // The value must stay a float in the registry and not pass through an integer or a text.
    EXPECT_TRUE(stored.isFloat());
    EXPECT_DOUBLE_EQ(stored.asDouble(), 0.75);
}

TEST_F(ConfigurationBinding, AChangeIsWrittenToTheSectionAndKeySplitAtTheLastDot) {
    LoggingIntParam* parameter = bind("GUI.ColorSchemes.Dark", "hostAppHue");
    parameter->setValue(Variant(30), true);
    EXPECT_EQ(storedInt("GUI.ColorSchemes.Dark", "hostAppHue"), 30);
    // Splitting at the first dot would have stored the value here. The -1 says that nothing was.
    EXPECT_EQ(storedInt("GUI", "ColorSchemes.Dark.hostAppHue"), -1);
}

TEST_F(ConfigurationBinding, AParameterWithoutADotIsNeverWritten) {
    // The empty key leaves the parameter with an empty name, so there is no dot to split at and no
    // place to write to.
    LoggingIntParam* parameter = bind("Test.Empty", "");
    registryLog->messages.clear();
    parameter->setValue(Variant(12), true);
    // setValue has already sent the change through the component; the direct call adds a look at
    // its answer, false for a change that was not handled.
    EXPECT_FALSE(ConfigurationComponent::peekInstance()->paramChanged(parameter));
    EXPECT_TRUE(registryLog->messages.empty());
}

TEST_F(ConfigurationBinding, AComponentMadeByItsFactoryFollowsTheStoreButIsNotTheInstance) {
    auto made = test::make(new ConfigurationComponent);
    EXPECT_EQ(ConfigurationComponent::peekInstance(), nullptr);
    auto* parameter = new LoggingIntParam;
    // The name has to be given by hand, since add does not go through addParameter. It is what
    // ties the parameter to section Test.Factory and key x.
    parameter->setName(MutableCString("Test.Factory.x"));
    ASSERT_NE(made->getParams().add(parameter, 0), nullptr);
    Registry::instance().setValue("Test.Factory", "x", Variant(4));
    EXPECT_EQ(parameter->getValue().asInt(), 4);
    // The parameter goes with its component, so its pointer must not be used from here on.
    made.reset();
    Registry::instance().setValue("Test.Factory", "x", Variant(6)); // no observer left behind
    EXPECT_EQ(ConfigurationComponent::peekInstance(), nullptr);
}

} // namespace
} // namespace tz

/*
 * Checks how a ParamContainer saves the values of its storable parameters to an attribute list or
 * to settings, and how it reads them back. The key depends on the kind of list: a plain one gets
 * the name with spaces and dots turned into underscores, a persistent one the name as it is.
 * Settings hold the values one level deeper, as a persistent list under a single entry of the
 * section. Most tests share the Storables fixture, whose listener counts the changes reported, so
 * loading with and without notification can be told apart.
 */
#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/storage/settings/Settings.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "foundation/testing/ObjectTesting.h"
#include "framework/application/components/ParamContainer.h"
#include "framework/application/components/testing/ComponentTesting.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IntParam.h"
#include "framework/application/parameters/Parameter.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

/** A parameter whose value is a text. */
class TextValueParam : public Parameter {
public:
    using Parameter::Parameter;
    Variant getValue() const override {
        Variant value;
        value.setStringShared(text);
        return value;
    }
    String text{"hello"};
};

/** An integer parameter with the list face, whose selected entry's value is "selected". */
class SelectingParam : public Implements<IntParam, IListParameter> {
public:
    using Implements::Implements;
    void addString(const String&, std::int32_t) override {}
    void addTitledValue(const Variant&, const String&, std::int32_t) override {}
    void addValue(const Variant&, std::int32_t) override {}
    std::int32_t indexOfValue(const Variant&) const override { return -1; }
    Variant getValueAt(std::int32_t) const override { return Variant(); }
    bool setValueAt(std::int32_t, const Variant&) override { return false; }
    Variant getSelectedValue() const override { return Variant("selected"); }
    bool selectValue(const Variant&, bool) override { return false; }
    void removeAt(std::int32_t) override {}
    void removeAll() override {}
    bool isEmpty() const override { return true; }
    std::int32_t indexOfNearest(const Variant&) const override { return -1; }
    bool selectNearest(const Variant&, bool) override { return false; }
};

/** Records the flags of each attribute set. */
class FlagRecorder : public Attributes {
public:
    bool setAttribute(const char* name, const Variant& value, std::int32_t flags) override {
        setFlags.push_back(std::string(name) + "=" + std::to_string(flags));
        // The call is passed on so that the values can be read back from the recorder as well.
        return Attributes::setAttribute(name, value, flags);
    }
    std::vector<std::string> setFlags;
};

// Joins the keys in list order, so a comparison checks their order as well as their spelling. An
// empty list gives an empty string.
std::string keysOf(const Attributes& attributes) {
    std::string keys;
    for (std::int32_t i = 0; i < attributes.countAttributes(); i++) {
        MutableCString name;
        attributes.getAttributeName(name, i);
        if (i > 0) keys += ",";
        keys += name.str();
    }
    return keys;
}

/** "master volume" (float, storable), "eq.low" (int, storable), "scratch" (int, not storable). */
struct Storables {
    // The storable flag is set explicitly on two parameters because those added from C++ are not
    // relied on to have it. "scratch" is left without it and must stay out of whatever is saved or
    // loaded.
    Storables() : container(listener.get()) {
        container.addFloat(0, 10, "master volume", 1)->setFlag(IParameter::kStorable, true);
        container.addInteger(0, 100, "eq.low", 2)->setFlag(IParameter::kStorable, true);
        container.addInteger(0, 100, "scratch", 3);
    }
    // The listener must be declared before the container: members are initialised in this order,
    // and the container's constructor is given its pointer. It is also destroyed after the
    // container for the same reason.
    ObjectRef<test::CountingListener> listener = test::make(new test::CountingListener);
    ParamContainer container;
};

TEST(ParamContainerValues, KeysFollowTheAttributeListKind) {
    Storables storables;
    storables.container.findParameter("master volume")->setValue(Variant(2.5), false);
    storables.container.findParameter("eq.low")->setValue(Variant(40), false);
    storables.container.findParameter("scratch")->setValue(Variant(7), false);

    auto plain = test::make(new Attributes);
    storables.container.saveParams(*plain);
    // "master volume" and "eq.low" each contain a character that a plain list's key replaces.
    // "scratch" has a value too, but appears in neither list.
    EXPECT_EQ(keysOf(*plain), "master_volume,eq_low");
    auto persistent = test::make(new PersistentAttributes);
    storables.container.saveParams(*persistent);
    EXPECT_EQ(keysOf(*persistent), "master volume,eq.low");

    Variant value;
    ASSERT_TRUE(persistent->getAttribute(value, "master volume"));
    EXPECT_DOUBLE_EQ(value.asDouble(), 2.5);
    ASSERT_TRUE(plain->getAttribute(value, "eq_low"));
    EXPECT_EQ(value.asInt(), 40);
}

TEST(ParamContainerValues, StringsAreSetWithFlagTwoAndSelectByValueSavesTheSelectedValue) {
    ParamContainer container;
    auto* text = new TextValueParam(MutableCString("text"));
    text->setFlag(IParameter::kStorable, true);
    container.add(text->asParameter(), 1);
    auto* list = new SelectingParam(MutableCString("list"));
    // Both flags matter: kStorable has the parameter saved at all, and kSelectByValue has the
    // selected entry's value saved in place of the integer. The parameter "index" below has the
    // same class but lacks the second flag.
    list->setFlag(IParameter::kStorable | IParameter::kSelectByValue, true);
    container.add(list->asParameter(), 2);
    auto* index = new SelectingParam(MutableCString("index"));
    index->setFlag(IParameter::kStorable, true);
    index->setIntValue(4, false);
    container.add(index->asParameter(), 3);

    auto recorder = test::make(new FlagRecorder);
    container.saveParams(*recorder);
    // "list" is written with flag 2 because its selected value is a string, just like "text".
    // "index" saves its integer 4, so its flag is 0.
    EXPECT_EQ(recorder->setFlags, (std::vector<std::string>{"text=2", "list=2", "index=0"}));
    Variant value;
    ASSERT_TRUE(recorder->getAttribute(value, "list"));
    EXPECT_EQ(value.asString().toUTF8(), "selected");
    ASSERT_TRUE(recorder->getAttribute(value, "index"));
    EXPECT_EQ(value.asInt(), 4);
}

TEST(ParamContainerValues, LoadingSetsStorableParametersWithTheNotifyFlag) {
    struct Case {
        const char* what;
        bool notify;
        std::int32_t changes;
    };
    for (const Case& c : {Case{"notify", true, 2}, Case{"quiet", false, 0}}) {
        SCOPED_TRACE(c.what);
        Storables storables;
        auto values = test::make(new Attributes);
        // The values come from a plain list, so the keys use underscores; "master volume" would
        // not be looked up in this form.
        Attributes::setFloatValue(*values, "master_volume", 7.5);
        Attributes::setInt64Value(*values, "eq_low", 12);
        Attributes::setInt64Value(*values, "scratch", 99);
        storables.container.loadParams(*values, c.notify);
        EXPECT_DOUBLE_EQ(storables.container.findParameter("master volume")->getValue().asDouble(), 7.5);
        EXPECT_EQ(storables.container.findParameter("eq.low")->getValue().asInt(), 12);
        EXPECT_EQ(storables.container.findParameter("scratch")->getValue().asInt(), 0);
        // Two storable parameters change, which gives 2 reports with notification and 0 without.
        // The value 99 for "scratch" is ignored in both cases and adds no report.
        EXPECT_EQ(storables.listener->changes, c.changes);
    }
}

TEST(ParamContainerValues, MissingKeysLeaveValuesAndTheObjectHooksRoundTrip) {
    Storables storables;
    storables.container.findParameter("eq.low")->setValue(Variant(33), false);
    auto empty = test::make(new Attributes);
    // Notification is on, yet nothing is reported: a key that is absent neither resets the value
    // to a default nor counts as a change.
    storables.container.loadParams(*empty, true);
    EXPECT_EQ(storables.container.findParameter("eq.low")->getValue().asInt(), 33);
    EXPECT_EQ(storables.listener->changes, 0);

    auto stored = test::make(new Attributes);
    EXPECT_TRUE(storables.container.save(Storage(*stored)));
    Storables other;
    EXPECT_TRUE(other.container.load(Storage(*stored)));
    EXPECT_EQ(other.container.findParameter("eq.low")->getValue().asInt(), 33);
    // In the new container "eq.low" goes from its initial value to 33, which is the one change
    // reported.
    EXPECT_EQ(other.listener->changes, 1); // load notifies; master volume was stored at its own value
}

// ---- settings ------------------------------------------------------------------------------------------

TEST(ParamContainerSettings, StoreReplacesTheSectionWithParamsAndRestoreReadsThem) {
    Settings settings;
    const String path("Mixer/Channel");
    // This entry is put there to prove that storing clears the section first; had it merged,
    // "stale" would be listed next to "params" below.
    Attributes::setInt64Value(settings.getAttributes(path), "stale", 1);
    Storables storables;
    storables.container.findParameter("eq.low")->setValue(Variant(60), false);
    storables.container.storeSettings(settings, path);

    Attributes& section = settings.getAttributes(path);
    EXPECT_EQ(keysOf(section), "params");
    Variant params;
    ASSERT_TRUE(section.getAttribute(params, ParamContainer::kSettingsKey));
    auto* values = unknown_cast<PersistentAttributes>(params.asUnknown());
    ASSERT_NE(values, nullptr);
    // The keys keep their space and dot because the nested list is a persistent one.
    EXPECT_EQ(keysOf(*values), "master volume,eq.low");

    Storables restored;
    restored.container.restoreSettings(settings, path);
    EXPECT_EQ(restored.container.findParameter("eq.low")->getValue().asInt(), 60);
    EXPECT_GT(restored.listener->changes, 0);
}

TEST(ParamContainerSettings, RestoreIgnoresWhatItCannotUseAndCreatesNothing) {
    struct Case {
        const char* what;
        // Brings the settings into the state to be tested. The functions capture nothing, which
        // lets them convert to plain function pointers.
        void (*prepare)(Settings& settings, const String& path);
    };
    const Case cases[] = {
        {"missing section", [](Settings&, const String&) {}},
        {"empty section", [](Settings& settings, const String& path) { settings.getAttributes(path); }},
        {"no params entry",
         [](Settings& settings, const String& path) {
             Attributes::setInt64Value(settings.getAttributes(path), "other", 1);
         }},
        {"params is a plain list",
         [](Settings& settings, const String& path) {
             auto plain = test::make(new Attributes);
             // The key matches a storable parameter exactly and would load 5 if the list were
             // accepted. It is refused for its type, since restoring wants persistent attributes.
             Attributes::setInt64Value(*plain, "eq.low", 5);
             Attributes::setObjectValue(settings.getAttributes(path), "params", plain->asUnknown(),
                                        IAttributes::kShare);
         }},
        {"params is a number",
         [](Settings& settings, const String& path) {
             Attributes::setInt64Value(settings.getAttributes(path), "params", 5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings settings;
        const String path("Never/Stored");
        c.prepare(settings, path);
        // Counted after prepare has run, so a section that restoring creates by looking up the
        // path would show as a difference.
        const std::int32_t sections = settings.countSections();
        Storables storables;
        // 8 is neither the initial value nor the 5 found in two of the cases, so a reset and a
        // wrongly accepted entry would both be noticed.
        storables.container.findParameter("eq.low")->setValue(Variant(8), false);
        storables.container.restoreSettings(settings, path);
        EXPECT_EQ(storables.container.findParameter("eq.low")->getValue().asInt(), 8);
        EXPECT_EQ(storables.listener->changes, 0);
        EXPECT_EQ(settings.countSections(), sections);
    }
}

TEST(ParamContainerSettings, AnEmptyContainerStoresNothing) {
    Settings settings;
    ParamContainer container;
    container.storeSettings(settings, String("Empty"));
    // findSection is used here because getAttributes would create the very section whose absence
    // is being checked.
    EXPECT_EQ(settings.findSection(String("Empty")), nullptr);
}

TEST(ParamContainerSettings, TheUserSettingsAreTheDefaultStore) {
    // The overloads without a settings argument work on the shared XmlSettings instance, so the
    // path carries the test's own name to keep clear of other sections.
    const String path("ParamContainerTest/UserSettings");
    Storables storables;
    storables.container.findParameter("eq.low")->setValue(Variant(21), false);
    storables.container.storeSettings(path);
    ASSERT_NE(XmlSettings::instance().findSection(path), nullptr);
    // A second container does the reading, so the value 21 can only have come from the store.
    Storables restored;
    restored.container.restoreSettings(path);
    EXPECT_EQ(restored.container.findParameter("eq.low")->getValue().asInt(), 21);
}

} // namespace
} // namespace tz

// Around the mediator: the class filter, script objects as mediators, the export of a mediator's state as a
// file, and the preset services the colour picker registers its palette handler through.
#include "library/presets/manager/PresetMediator.h"

#include "foundation/objects/messages/Message.h"
#include "library/presets/manager/PresetServices.h"
#include "library/presets/manager/tests/PresetManagerTesting.h"
#include "library/presets/registry/PresetFileRegistry.h"
#include "library/presets/registry/PresetSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace tz::presetmanagertest {
namespace {

// Feeds fixed answers into the mediator code and checks what comes out, so each expectation
// depends only on the table row or object the test builds. The small classes here answer for a
// mediator, a preset, a script and a contribution sink, and they hand back what they were
// constructed with or log what they were given. The plain tests work on such objects alone. Those
// on ManagerFixture need the handlers and emptied folders that SetUp prepares, and the last one
// also depends on its order: files first, then the index, then the late handler.
constexpr const char* kSynthID = "{11111111-2222-3333-4444-555555555555}";
constexpr const char* kOldSynthID = "{66666666-7777-8888-9999-AAAAAAAAAAAA}";
constexpr const char* kOtherID = "{12345678-1234-1234-1234-123456789ABC}";

/** A kind given as its four keys; empty texts are left out. */
ObjectRef<Attributes> kind(const char* id, const char* altId, const char* category, const char* subCategory) {
    auto info = makeRef<Attributes>();
    const std::pair<const char*, const char*> keys[] = {{MetaInfo::kClassID, id},
                                                        {"Class:AltClassID", altId},
                                                        {MetaInfo::kClassCategory, category},
                                                        {MetaInfo::kClassSubCategory, subCategory}};
    // An empty text leaves its key out instead of storing an empty string, so kind("", "",
    // "Instrument", "") holds the category alone and the filter meets a class that is really
    // absent.
    for (const auto& [key, value] : keys)
        if (*value) Attributes::setString(*info, key, String(value));
    return info;
}

/** A mediator that answers a fixed kind, and a target when it has one. */
class KindMediator : public PresetMediatorBase {
public:
    // The kind is held by reference count, the target only as a plain pointer: the test has to
    // keep the target alive for as long as the mediator may be asked for it.
    KindMediator(ObjectRef<Attributes> info, Object* target) : info(std::move(info)), target(target) {}
    bool getPresetMetaInfo(Attributes& out) override {
        out.copyFrom(*info);
        return true;
    }
    // Null for a mediator without a target, which is the answer that makes the export converter
    // decline it further down.
    IUnknown* getPresetTarget() override { return target ? target->asUnknown() : nullptr; }

private:
    ObjectRef<Attributes> info;
    Object* target;
};

/** A preset of a kind. */
class KindPreset : public Preset {
public:
    explicit KindPreset(ObjectRef<Attributes> info) : info(std::move(info)) {}
    // Hands out the kind itself, or null when built from a null kind; that is how the last row of
    // the filter table gets its preset without meta information.
    IAttributes* getMetaInfo() override { return info.get(); }

private:
    ObjectRef<Attributes> info;
};

// The class decides whenever both sides name a usable one. Category and sub-category step in when
// the preset has no class, and the category alone when the mediator has none.
TEST(PresetClassFilter, MatchesByClassThenByCategory) {
    struct Case {
        const char* what;
        ObjectRef<Attributes> mediator;
        ObjectRef<Attributes> preset; // null: a preset without meta information
        bool matches;
    };
    // In the first row the categories differ ("Instrument" against "Other") and the equal class ID
    // still matches. The third row is the reverse: both category keys agree, but kOtherID is
    // neither the mediator's class nor its alternative, so the preset is refused.
    const Case cases[] = {
        {"same class", kind(kSynthID, kOldSynthID, "Instrument", "Synth"), kind(kSynthID, "", "Other", ""),
         true},
        {"the alternative class", kind(kSynthID, kOldSynthID, "Instrument", "Synth"),
         kind(kOldSynthID, "", "", ""), true},
        {"same category, another class", kind(kSynthID, kOldSynthID, "Instrument", "Synth"),
         kind(kOtherID, "", "Instrument", "Synth"), false},
        {"no class: same category and sub-category", kind(kSynthID, "", "Instrument", "Synth"),
         kind("", "", "Instrument", "Synth"), true},
        {"no class: another sub-category", kind(kSynthID, "", "Instrument", "Synth"),
         kind("", "", "Instrument", "Drum"), false},
        {"a class text that is no identifier counts as none", kind(kSynthID, "", "Instrument", "Synth"),
         kind("Synth", "", "Instrument", "Synth"), true},
        {"kind without class: any of the category", kind("", "", "Instrument", "Synth"),
         kind(kOtherID, "", "Instrument", "Drum"), true},
        {"kind without class: another category", kind("", "", "Instrument", ""), kind("", "", "Effect", ""),
         false},
        {"a preset without meta information", kind("", "", "Instrument", ""), nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto mediator = makeRef<KindMediator>(c.mediator, nullptr);
        auto filter = makeRef<PresetClassFilter>(mediator.get());
        auto preset = makeRef<KindPreset>(c.preset);
        EXPECT_EQ(filter->matches(preset->asUnknown()), c.matches);
    }
    // Null on both sides, as mediator and as preset, has to end in a plain false.
    auto filter = makeRef<PresetClassFilter>(nullptr);
    EXPECT_FALSE(filter->matches(nullptr));
}

/** A script object whose methods answer a given value (none: the method is not there). */
class Script : public Object {
public:
    explicit Script(std::optional<Variant> answer) : answer(std::move(answer)) {}
    // Logs the name before it decides, so a call to a missing method is recorded too. False says
    // the method is not there; true with an empty Variant says it ran and returned nothing.
    bool invokeMethod(Variant& result, IMessage& message) override {
        calls.push_back(message.getID().str());
        if (!answer) return false;
        result = *answer;
        return true;
    }
    std::optional<Variant> answer;
    std::vector<std::string> calls;
};

// A number counts by its whole part: 0.5 has 0 there and fails, -2.5 keeps a part other than zero
// and succeeds. Text, an empty value and a missing method all count as failure.
TEST(ScriptPresetMediator, OnlyANonZeroNumberIsSuccess) {
    struct Case {
        const char* what;
        std::optional<Variant> answer;
        bool success;
    };
    // The casts to a 64-bit integer make the rows cover both number forms of a Variant, so 1.0 and
    // 1 are tried separately.
    const Case cases[] = {
        {"1.0", Variant(1.0), true},
        {"-2.5", Variant(-2.5), true},
        {"0.5 has no whole part", Variant(0.5), false},
        {"1", Variant(static_cast<std::int64_t>(1)), true},
        {"0", Variant(static_cast<std::int64_t>(0)), false},
        {"\"yes\"", Variant(String("yes")), false},
        {"nothing", Variant(), false},
        {"no such method", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto script = makeRef<Script>(c.answer);
        ObjectRef<IUnknown> inner = ScriptPresetMediator::create(script.get(), nullptr);
        IPresetMediator* mediator = nullptr;
        // The interface is asked of the inner object, because the mediator face answers
        // kNoInterface to the same question when it has no outer object. Its retain and release
        // change no count, so inner is the reference that has to stay alive while mediator is
        // used.
        ASSERT_EQ(inner->queryInterface(IPresetMediator::iid, reinterpret_cast<void**>(&mediator)),
                  kResultOk);
        auto preset = makeRef<Preset>();
        auto info = makeRef<Attributes>();
        EXPECT_EQ(mediator->restorePreset(*preset), c.success);
        EXPECT_EQ(mediator->storePreset(*preset), c.success);
        EXPECT_EQ(mediator->getPresetMetaInfo(*info), c.success);
        // The log must show the three calls above in their order, one entry each, even in the row
        // where the script has no such method. Reordering the calls means reordering this list.
        EXPECT_EQ(script->calls,
                  (std::vector<std::string>{"restorePreset", "storePreset", "getPresetMetaInfo"}));
        // A script mediator names itself as the target, and it does so through the inner object's
        // pointer.
        EXPECT_EQ(mediator->getPresetTarget(), inner.get());
        String title("x");
        // The string goes in holding "x" and the returned title is still empty, so text left over
        // from the caller does not pass for a title.
        EXPECT_TRUE(mediator->getPresetTitle(title, 0).isEmpty());
        EXPECT_TRUE(mediator->getPresetMimeType().isEmpty());
        // Without an outer object the mediator face counts nothing and answers nothing.
        void* other = nullptr;
        EXPECT_EQ(mediator->queryInterface(IPresetMediator::iid, &other), kNoInterface);
        EXPECT_EQ(mediator->retain(), 1);
        EXPECT_EQ(mediator->release(), 1);
    }
}

TEST_F(ManagerFixture, ScriptObjectsBecomeMediatorsOnceRegistered) {
    // Has to run before the first createScriptInterface call, which finds the mediator by its
    // interface name. Another name or a null script object yields nothing even afterwards.
    registerPresetMediatorServices();
    auto script = makeRef<Script>(Variant(1.0));
    EXPECT_TRUE(createScriptInterface("IPresetMediator", script.get(), nullptr));
    EXPECT_FALSE(createScriptInterface("IPresetHandler", script.get(), nullptr));
    EXPECT_FALSE(createScriptInterface("IPresetMediator", nullptr, nullptr));
}

/** Collects what contributors add. */
class Sink : public Implements<Object, IContributionSink> {
public:
    // Takes a reference of its own, so the items can be examined after contribute has returned.
    // The number passed along is ignored.
    void addItem(IContributionItem* item, std::int32_t) override { items.emplace_back(retainRef(item)); }
    std::vector<ObjectRef<IContributionItem>> items;
};

// The target is what gets exported. Without one the converter reports false and adds nothing; with
// one it adds exactly one item, which can then write the file.
TEST_F(ManagerFixture, AMediatorWithATargetIsDraggedOutAsAPresetFile) {
    auto document = makeRef<Document>("exported");
    auto withTarget = makeRef<KindMediator>(kind("", "", "Instrument", ""), document.get());
    auto withoutTarget = makeRef<KindMediator>(kind("", "", "Instrument", ""), nullptr);
    auto converter = makeRef<PresetExportConverter>();

    auto none = makeRef<Sink>();
    EXPECT_FALSE(
        converter->contribute(none.get(), static_cast<IPresetMediator*>(withoutTarget.get()), nullptr));
    EXPECT_TRUE(none->items.empty());

    auto sink = makeRef<Sink>();
    ASSERT_TRUE(converter->contribute(sink.get(), static_cast<IPresetMediator*>(withTarget.get()), nullptr));
    ASSERT_EQ(sink->items.size(), 1u);
    // queryInterface returns a pointer that is already counted, so adoptRef takes that reference
    // over; retaining it again would leave the item with one reference too many.
    ObjectRef<IFileExportData> item = adoptRef(tz::queryInterface<IFileExportData>(sink->items[0].get()));
    ASSERT_TRUE(item);
    FileType type;
    ASSERT_TRUE(item->getFileType(type));
    // KindMediator does not override the MIME type, so the default handler's extension is expected
    // here and not the "palette" of the fixture's own handler.
    EXPECT_EQ(type.getExtension(), String("preset")) << "the type of the mediator's handler";
    String title;
    EXPECT_FALSE(item->getTitle(title)) << "the base proposes no title";

    // SetUp creates "elsewhere" anew and empty, so a file found there can only come from this
    // write.
    const Url location = fileUrl("elsewhere/Dragged.preset");
    EXPECT_EQ(item->writeToLocation(location), kResultOk);
    EXPECT_TRUE(exists("elsewhere/Dragged.preset"));
    // An item made from null reports failure and must not leave an empty file behind.
    auto empty = makeRef<PresetExportItem>(nullptr);
    EXPECT_EQ(empty->writeToLocation(fileUrl("elsewhere/Nothing.preset")), kResultFailed);
    EXPECT_FALSE(exists("elsewhere/Nothing.preset"));
}

// A second registration of the same type adds nothing. The fixture's palette handler already sits
// at index 0, so the list ends with two entries and the new handler is at index 1.
TEST_F(ManagerFixture, ThePickersPaletteHandlerIsRegisteredOnce) {
    PresetServices services;
    const FileType type("Color Palette", "colorpalette", "application/x.zorv-colorpalette+json");
    services.registerPresetHandler(type, String("Color Palettes"), String("ColorPalette"),
                                   String("Color Palette"));
    services.registerPresetHandler(type, String("Color Palettes"), String("ColorPalette"),
                                   String("Color Palette"));
    ASSERT_EQ(simplePresetHandlers().size(), 2u) << "the fixture's and the palette's";
    SimplePresetHandler& palettes = *simplePresetHandlers()[1];
    EXPECT_EQ(palettes.getSubFolderName(), String("Color Palettes"));
    EXPECT_EQ(palettes.getCategory(), String("ColorPalette"));
    EXPECT_EQ(palettes.getClassName(), String("Color Palette"));
    // The cast brings both sides to the same interface pointer before they are compared.
    EXPECT_EQ(presetFileRegistryInstance().getHandlerForMimeType("application/x.zorv-colorpalette+json"),
              static_cast<IPresetHandler*>(&palettes));
    auto component = makeRef<Component>();
    Url location;
    EXPECT_FALSE(services.getCurrentPreset(*component, location));
}

// The index the program starts lists what the folders hold, the palettes too, whose kind comes with the first
// picker, after the index was filled.
TEST_F(ManagerFixture, TheStartedIndexListsTheFoldersAndThoseOfAKindRegisteredLater) {
    // Collects names in the order the manager lists them. A null list gives an empty result, and
    // entries that offer no IPreset are skipped.
    const auto namesOf = [this](Attributes& kind) {
        std::vector<std::string> names;
        ObjectRef<ObjectArray> listed = manager().getPresets(&kind);
        for (std::int32_t index = 0; listed && index < listed->count(); index++)
            if (ObjectRef<IPreset> preset =
                    adoptRef(tz::queryInterface<IPreset>(listed->at(index)->asUnknown())))
                names.push_back(preset->getPresetName().toUTF8());
        return names;
    };
    // Both files have to be on disk before startPresetIndex, since the index is to find them by
    // listing the folders.
    storePresetFile("content/Presets/Acme/Synth/Warm.preset");
    std::filesystem::create_directories(at("content/Presets/User Presets/Color Palettes"));
    // Written by hand because no handler for this extension is registered yet; the fixture's
    // handler knows "palette", not "colorpalette".
    std::ofstream(at("content/Presets/User Presets/Color Palettes/Autumn.colorpalette"))
        << R"({"colors":[]})";
    startPresetIndex();
    PresetManager* started = presetManagerObject();
    ASSERT_TRUE(started && started->getIndexStore());
    // Kept so that the end of the test can tell whether the second start replaced the store.
    PresetDescriptorStore* index = started->getIndexStore();
    EXPECT_EQ(namesOf(*metaInfo), std::vector<std::string>{"Warm"});

    PresetServices services;
    services.registerPresetHandler(
        FileType("Color Palette", "colorpalette", "application/x.zorv-colorpalette+json"),
        String("Color Palettes"), String("ColorPalette"), String("Color Palette"));
    // Asks by category alone. The fixture's handler shares the category "ColorPalette", but
    // nothing is stored in its folder "Palettes", so "Autumn" is the single name expected.
    auto palettes = makeRef<Attributes>();
    Attributes::setString(*palettes, MetaInfo::kClassCategory, String("ColorPalette"));
    EXPECT_TRUE(manager().hasPresets(*palettes));
    EXPECT_EQ(namesOf(*palettes), std::vector<std::string>{"Autumn"});
    EXPECT_TRUE(manager().presetExists(palettes.get(), String("Autumn"), nullptr)) << "names are known";
    startPresetIndex();
    EXPECT_EQ(started->getIndexStore(), index) << "a second start keeps the index";
}

} // namespace
} // namespace tz::presetmanagertest

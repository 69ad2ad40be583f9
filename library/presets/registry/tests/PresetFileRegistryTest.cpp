/*
 * Checks the preset file registry and the file actions built on it, using fake handlers and a fake
 * manager in place of the real ones. Most registry tests start from a fixture that hands three
 * handlers to a registry, keeps bare pointers for comparing, and at the end requires that
 * terminating the registry gave every handler back. The life counters carry that proof: a handler
 * adds one when made and takes one off when destroyed, so a leaked reference shows as a count
 * above zero. Tests of re-scans and file actions also make a FakeManager, which is the preset
 * manager access for as long as it lives.
 */
#include "library/presets/registry/PresetFileRegistry.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/storage/files/FileDescriptor.h"
#include "foundation/storage/url/FileTypeFilter.h"
#include "foundation/storage/url/Url.h"
#include "library/presets/model/Preset.h"
#include "library/presets/registry/PresetFileActions.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tz {
namespace {

/** A handler of fixed types and flags that counts its own life; it handles every object. */
class FakeHandler : public PresetHandler {
public:
    // In the body, alive names the parameter, which hides the member of the same name; both hold
    // the same pointer. A null counter leaves the handler uncounted. A new handler carries one
    // reference, and addHandler takes that one over.
    FakeHandler(std::vector<FileType> types, std::uint32_t flags, int* alive = nullptr)
        : types(std::move(types)), flags(flags), alive(alive) {
        if (alive) ++*alive;
    }
    ~FakeHandler() override {
        if (alive) --*alive;
    }

    std::uint32_t getFlags() override { return flags; }
    bool canHandle(IUnknown* object) override { return object != nullptr; }
    // An index outside the list gives an empty FileType instead of reading past the vector.
    // Testing for negatives first matters, because a negative index would pass the size
    // comparison.
    FileType getFileTypeAt(std::int32_t index) override {
        return index >= 0 && index < static_cast<std::int32_t>(types.size()) ? types[index] : FileType();
    }
    FileType getFileType() override { return getFileTypeAt(0); }
    // Refuses, leaving out untouched, for as long as no location is set. A test turns a handler
    // from refusing to answering just by assigning writeLocation.
    bool getWriteLocation(Url& out, IAttributes*) override {
        if (writeLocation.isEmpty()) return false;
        out = writeLocation;
        return true;
    }

    Url writeLocation;

private:
    std::vector<FileType> types;
    std::uint32_t flags;
    // Not owned: the counter is written in the destructor, so it must outlive the handler.
    int* alive;
};

/** The manager's side: counts re-scans and answers the file actions' questions. */
class FakeManager : public IPresetManagerAccess {
public:
    // The access is set for the life of this object, and the destructor sets it to null instead of
    // restoring an earlier one. Two managers alive at once would therefore leave none as soon as
    // either ends.
    FakeManager() { setPresetManagerAccess(this); }
    virtual ~FakeManager() { setPresetManagerAccess(nullptr); }
    // The destructor of a copy would clear the access while the first manager is still in use.
    FakeManager(const FakeManager&) = delete;
    FakeManager& operator=(const FakeManager&) = delete;

    void updatePresets(bool quick) override { updates.push_back(quick); }
    // Hands out presetToOpen, which is null until a test sets it, so opening fails by default. The
    // path is recorded either way.
    ObjectRef<IPreset> openPreset(const Url& url) override {
        opened.push_back(url.getPath().toUTF8());
        return presetToOpen;
    }
    void presetCreated(const Url& url, IPreset& preset) override {
        created.push_back(url.getPath().toUTF8());
        // The bare pointer holds no reference. It serves only to compare addresses while the test
        // keeps the preset alive.
        createdPreset = &preset;
    }
    bool isPresetFileType(const FileType& type) override { return type.getExtension() == String("preset"); }
    // Records what was asked before answering, so a test can check the name, the title and whether
    // a type was passed. The answer is yes only when the name equals existingName.
    bool presetExists(IAttributes& metaInfo, const String& name, const FileType* type) override {
        askedName = name.toUTF8();
        askedTitle = MetaInfo::getTitle(metaInfo).toUTF8();
        askedWithType = type != nullptr;
        return name.toUTF8() == existingName;
    }

    std::vector<bool> updates;
    std::vector<std::string> opened;
    std::vector<std::string> created;
    IPreset* createdPreset = nullptr;
    ObjectRef<IPreset> presetToOpen;
    std::string existingName;
    std::string askedName;
    std::string askedTitle;
    // Starts as true so that a later check for false can pass only if presetExists was really
    // called, and with a null type.
    bool askedWithType = true;
};

// Writes a list as one comparable line, in list order. A type without an extension shows its MIME
// type in brackets: SND followed by the MIME-only type gives "SND,(application/x-mimeonly)".
std::string describe(const FileTypeFilter& list) {
    std::string text;
    for (std::int32_t index = 0; index < list.count(); index++) {
        if (!text.empty()) text += ",";
        const FileType& type = list.at(index);
        text += type.getExtension().isEmpty() ? "(" + type.getMimeType().toUTF8() + ")"
                                              : type.getExtension().toUTF8();
    }
    return text;
}

// Three handlers added in this order: a case-different extension, a MIME-only type, then the default
// (which goes first). The default can load, save and is listed with flag 8; the sound handler loads and
// has flag 8; the MIME-only one saves.
class RegistryFixture : public ::testing::Test {
protected:
    // The registry takes over the first reference of each handler. The fixture's pointers hold
    // none, so they may be followed only while a registry still has the handler.
    void SetUp() override {
        sound = new FakeHandler({FileType("Sound", "SND", "audio/x-snd")}, 1 | 8, &alive);
        mimeOnly = new FakeHandler({FileType("Mime only", "", "application/x-mimeonly")}, 2, &alive);
        preset = new FakeHandler({FileType("Preset", "preset", "application/x.zorv-preset"),
                                  FileType("Old preset", "oldpreset", "application/x.zorv-oldpreset")},
                                 1 | 2 | 8, &alive);
        registry->addHandler(sound, false);
        registry->addHandler(mimeOnly, false);
        registry->addHandler(preset, true);
    }
    // Some tests have already terminated the registry, so this also relies on a second terminate
    // doing no harm. Handlers a test adds itself must use the same counter to be covered by the
    // final check.
    void TearDown() override {
        registry->terminate();
        registry.reset();
        EXPECT_EQ(alive, 0);
    }

    // Declared before the registry, and so destroyed after it: handlers that die with the registry
    // can still write to the counter.
    int alive = 0;
    ObjectRef<PresetFileRegistry> registry = makeRef<PresetFileRegistry>();
    FakeHandler* sound = nullptr;
    FakeHandler* mimeOnly = nullptr;
    FakeHandler* preset = nullptr;
};

TEST_F(RegistryFixture, AnswersItsFacesBeforeTheComponents) {
    void* out = nullptr;
    ASSERT_EQ(registry->asUnknown()->queryInterface(IPresetFileRegistry::iid, &out), kResultOk);
    // adoptRef takes over the reference that queryInterface added, so it is given back at the end
    // of the test. Coming from a void pointer, the cast must name exactly the interface that was
    // asked for.
    auto face = adoptRef(static_cast<IPresetFileRegistry*>(out));
    EXPECT_EQ(face->countHandlers(), 3);
    ASSERT_EQ(registry->asUnknown()->queryInterface(ILockProvider::iid, &out), kResultOk);
    auto provider = adoptRef(static_cast<ILockProvider*>(out));
    EXPECT_NE(provider->getLock(), nullptr);
    EXPECT_EQ(registry->getComponentFlags(), 0u);
    EXPECT_EQ(registry->getTypeInfo().getClassName(), MutableCString("PresetFileRegistry"));
}

// The handlers were added as sound, mimeOnly, preset, yet preset stands at 0 because it was added
// as default. A later default goes in front of the earlier one and replaces it as the default,
// while positions outside the list answer null.
TEST_F(RegistryFixture, KeepsDefaultsAtTheFront) {
    EXPECT_EQ(registry->getHandler(0), preset);
    EXPECT_EQ(registry->getHandler(1), sound);
    EXPECT_EQ(registry->getHandler(2), mimeOnly);
    EXPECT_EQ(registry->getHandler(-1), nullptr);
    EXPECT_EQ(registry->getHandler(3), nullptr);
    EXPECT_EQ(registry->getDefaultHandler(), preset);

    auto* later = new FakeHandler({FileType("Later", "later", "x/later")}, 3, &alive);
    registry->addHandler(later, true);
    EXPECT_EQ(registry->getHandler(0), later);
    EXPECT_EQ(registry->getDefaultHandler(), later);
    EXPECT_EQ(registry->getDefaultHandlerField(), later);
}

// Shows how the two getters differ. The field holds only a handler that was added as default, so
// it stays null here, while getDefaultHandler falls back to the first in the list and is null only
// when the list is empty.
TEST(PresetFileRegistryTest, WithoutADefaultTheFirstAddedIsTheDefault) {
    int alive = 0;
    auto registry = makeRef<PresetFileRegistry>();
    EXPECT_EQ(registry->getDefaultHandler(), nullptr);
    auto* first = new FakeHandler({FileType("A", "aaa", "x/a")}, 3, &alive);
    registry->addHandler(first, false);
    registry->addHandler(new FakeHandler({FileType("B", "bbb", "x/b")}, 3, &alive), false);
    EXPECT_EQ(registry->getDefaultHandler(), first);
    EXPECT_EQ(registry->getDefaultHandlerField(), nullptr);
    registry->terminate();
    EXPECT_EQ(alive, 0);
}

// The cases are built before any fixture has made its handlers, so a case cannot hold a pointer to
// the one it expects. It holds a number instead, which the test turns into a pointer.
struct LookupCase {
    const char* what;
    std::function<IPresetHandler*(PresetFileRegistry&)> lookup;
    int expected; // 0 none, 1 preset (default), 2 sound, 3 MIME-only
};

class RegistryLookupTest : public RegistryFixture, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(RegistryLookupTest, FindsTheHandler) {
    // The order must match the numbers given at LookupCase::expected.
    IPresetHandler* expected[] = {nullptr, preset, sound, mimeOnly};
    EXPECT_EQ(GetParam().lookup(*registry), expected[GetParam().expected]);
}

// The description stays empty, so a match can come only from the extension or the MIME type.
FileType typeOf(const char* extension, const char* mimeType) { return FileType("", extension, mimeType); }

// Lookup by type goes by extension: "preset" with the MIME type of the sound handler still finds
// preset. An empty extension matches the equally empty one of the MIME-only type, so "audio/x-snd"
// without an extension finds that handler and not sound. With the MIME type empty as well, nothing
// is found, although the extensions would still be equal. Extensions ignore letter case, MIME
// types do not. The null object finds none because FakeHandler refuses null.
INSTANTIATE_TEST_SUITE_P(
    Registry, RegistryLookupTest,
    ::testing::Values(
        LookupCase{"extension ignoring case",
                   [](PresetFileRegistry& r) { return r.getHandlerForFileType(typeOf("snd", "")); }, 2},
        LookupCase{"second type of a handler",
                   [](PresetFileRegistry& r) { return r.getHandlerForFileType(typeOf("OLDPRESET", "")); }, 1},
        LookupCase{
            "MIME types are not compared by type",
            [](PresetFileRegistry& r) { return r.getHandlerForFileType(typeOf("preset", "audio/x-snd")); },
            1},
        LookupCase{"empty extension finds the MIME only type",
                   [](PresetFileRegistry& r) { return r.getHandlerForFileType(typeOf("", "audio/x-snd")); },
                   3},
        LookupCase{"all empty type finds nothing",
                   [](PresetFileRegistry& r) { return r.getHandlerForFileType(FileType("Named", "", "")); },
                   0},
        LookupCase{"unknown extension",
                   [](PresetFileRegistry& r) { return r.getHandlerForFileType(typeOf("wav", "")); }, 0},
        LookupCase{
            "url by its file type",
            [](PresetFileRegistry& r) { return r.getHandlerForUrl(Url(String("file:///a/Kick.Snd"))); }, 2},
        LookupCase{"MIME type exact",
                   [](PresetFileRegistry& r) { return r.getHandlerForMimeType("audio/x-snd"); }, 2},
        LookupCase{"MIME type of a type without extension",
                   [](PresetFileRegistry& r) { return r.getHandlerForMimeType("application/x-mimeonly"); },
                   3},
        LookupCase{"MIME type letter case counts",
                   [](PresetFileRegistry& r) { return r.getHandlerForMimeType("Audio/X-Snd"); }, 0},
        LookupCase{"empty MIME type", [](PresetFileRegistry& r) { return r.getHandlerForMimeType(""); }, 0},
        LookupCase{"object goes to the first that handles it",
                   [](PresetFileRegistry& r) { return r.findHandler(makeRef<Object>()->asUnknown()); }, 1},
        LookupCase{"null object is handled by none",
                   [](PresetFileRegistry& r) { return r.findHandler(nullptr); }, 0}),
    test::CaseName());

// The expected text is in the form describe writes, so the order of the types is checked along
// with their presence.
struct CollectCase {
    const char* what;
    bool withObject;
    std::int32_t requiredFlags;
    const char* expected;
};

class RegistryCollectTest : public RegistryFixture, public ::testing::WithParamInterface<CollectCase> {};

TEST_P(RegistryCollectTest, ListsTheTypes) {
    // FakeHandler accepts any object, so the rows with an object differ only by the flags they
    // require.
    auto object = makeRef<Object>();
    auto list = makeRef<FileTypeFilter>();
    registry->collectFileTypes(*list, GetParam().withObject ? object->asUnknown() : nullptr,
                               GetParam().requiredFlags);
    EXPECT_EQ(describe(*list), GetParam().expected);
}

// For flag 1, sound (1 and 8) and preset (1, 2 and 8) qualify; preset is the default, so its two
// types follow SND although it stands first in the list. Flag 2 does the same with the MIME-only
// handler. Flag 8 leaves the default out even though it has that flag, and so does an object with
// no flags required. Without an object, flags can't be met and the list stays empty, while asking
// for neither lists everything.
INSTANTIATE_TEST_SUITE_P(
    Registry, RegistryCollectTest,
    ::testing::Values(
        CollectCase{"everything in list order", false, 0, "preset,oldpreset,SND,(application/x-mimeonly)"},
        CollectCase{"object without flags skips the default", true, 0, "SND,(application/x-mimeonly)"},
        CollectCase{"loading puts the default last", true, 1, "SND,preset,oldpreset"},
        CollectCase{"saving puts the default last", true, 2, "(application/x-mimeonly),preset,oldpreset"},
        CollectCase{"flag 8 never lists the default", true, 8, "SND"},
        CollectCase{"no object answers no flags", false, 1, ""}),
    test::CaseName());

// Adding a handler also makes its file types known to FileType::fromExtension, but only for
// extensions not known yet. The handler's "XML" differs from the known "xml" just by letter case
// and must not replace it.
TEST(PresetFileRegistryTest, RegistersOnlyUnknownExtensions) {
    int alive = 0;
    auto registry = makeRef<PresetFileRegistry>();
    // Read before the handler is added, as the test compares this entry with the one found
    // afterwards.
    FileType before;
    ASSERT_TRUE(FileType::fromExtension(String("xml"), before));
    registry->addHandler(
        new FakeHandler({FileType("Registry test kind", "zrvregistrytest", "x/zrv-registry-test"),
                         FileType("Not the XML kind", "XML", "x/not-xml")},
                        3, &alive),
        false);
    FileType added;
    ASSERT_TRUE(FileType::fromExtension(String("zrvregistrytest"), added));
    EXPECT_EQ(added.getDescription().toUTF8(), "Registry test kind");
    FileType after;
    ASSERT_TRUE(FileType::fromExtension(String("xml"), after));
    EXPECT_EQ(after.getDescription(), before.getDescription());
    EXPECT_EQ(after.getMimeType(), before.getMimeType());
    registry->terminate();
    EXPECT_EQ(alive, 0);
}

// The first url lies in both folders and gets "Factory", the location added first and also the
// deeper one. A location's own url counts as inside it. "FactoryExtra" begins with the same
// letters as "Factory" but is another folder, so it falls to "Library". A url outside both gets an
// empty title.
TEST(PresetFileRegistryTest, LocationTitlesByContainmentOrSameLocation) {
    auto registry = makeRef<PresetFileRegistry>();
    EXPECT_TRUE(registry->getLocationTitle(Url(String("file:///a"))).isEmpty());
    registry->addLocation(Url(String("file:///lib/Factory"), IUrl::kFolder), String("Factory"));
    registry->addLocation(Url(String("file:///lib"), IUrl::kFolder), String("Library"));
    const std::pair<const char*, const char*> cases[] = {
        {"file:///lib/Factory/Pads/Warm.preset", "Factory"},
        {"file:///lib/Factory/", "Factory"},
        {"file:///lib/User/Warm.preset", "Library"},
        {"file:///lib/FactoryExtra/Warm.preset", "Library"},
        {"file:///other/Warm.preset", ""},
    };
    for (const auto& [url, title] : cases)
        EXPECT_EQ(registry->getLocationTitle(Url(String(url))).toUTF8(), title) << url;
}

// The copy shares the handler objects and adds references of its own: the pointers compare equal
// and alive stays at 3, not 6. Terminating the original leaves all three alive, and only
// terminating the copy brings the count to 0.
TEST_F(RegistryFixture, CloneHoldsItsOwnHandlers) {
    ObjectRef<PresetFileRegistry> copy = adoptRef(static_cast<PresetFileRegistry*>(registry->clone()));
    ASSERT_EQ(copy->countHandlers(), 3);
    EXPECT_EQ(copy->getDefaultHandlerField(), preset);
    registry->terminate();
    EXPECT_EQ(alive, 3);
    // The copy still reaches its handlers after the original gave its own back.
    EXPECT_EQ(copy->getHandlerForFileType(typeOf("snd", "")), sound);
    EXPECT_EQ(copy->getDefaultHandler(), preset);
    copy->terminate();
    EXPECT_EQ(alive, 0);
}

TEST_F(RegistryFixture, TerminateForgetsTheDefaultHandler) {
    registry->terminate();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(registry->countHandlers(), 0);
    EXPECT_EQ(registry->getDefaultHandlerField(), nullptr);
    EXPECT_EQ(registry->getDefaultHandler(), nullptr);
    auto list = makeRef<FileTypeFilter>();
    // With the dead default still remembered, this would compare against it and list nothing new.
    auto* fresh = new FakeHandler({FileType("Fresh", "fresh", "x/fresh")}, 3, &alive);
    // A terminated registry accepts handlers again. This one is not added as default, so it is
    // listed in the ordinary way, and its flags 3 include the required 1. TearDown terminates once
    // more to give it back.
    registry->addHandler(fresh, false);
    registry->collectFileTypes(*list, makeRef<Object>()->asUnknown(), 1);
    EXPECT_EQ(describe(*list), "fresh");
}

TEST_F(RegistryFixture, LocationsChangedFromAHandlerRescansQuickly) {
    FakeManager manager;
    auto other = makeRef<Object>();
    // The registry is called directly here, with the right message but a sender it does not hold,
    // to show that the sender is checked too. The messages below travel from the handler through
    // its observers instead.
    registry->notify(other.get(), *makeRef<Message>(MutableCString("LocationsChanged")));
    EXPECT_TRUE(manager.updates.empty()) << "from an object that is no handler";
    sound->signal(*makeRef<Message>(MutableCString("SomethingElse")));
    EXPECT_TRUE(manager.updates.empty()) << "another message";
    sound->signal(*makeRef<Message>(MutableCString("LocationsChanged")));
    // Exactly one re-scan, and a quick one: the two earlier messages added nothing.
    EXPECT_EQ(manager.updates, std::vector<bool>{true});
    registry->terminate();
    // A handler given back is no longer observed.
    auto* kept = new FakeHandler({FileType("Kept", "kept", "x/kept")}, 3, &alive);
    kept->signal(*makeRef<Message>(MutableCString("LocationsChanged")));
    EXPECT_EQ(manager.updates.size(), 1u);
    kept->release();
}

// Proves that addHandler waits for shared holders of the lock before it changes the list. The
// reader holds the lock, this thread blocks in addHandler, and the watcher notices the blocked
// writer, counts the handlers and then lets the reader go. Since the watcher counts while new
// shared locks are refused, the test relies on countHandlers not waiting for that lock; otherwise
// the reader would never be released.
TEST_F(RegistryFixture, AddHandlerWaitsForAReaderOfTheList) {
    IAdvancedLock* lock = registry->getLock();
    std::latch readerHolds(1);
    std::latch readerMayGo(1);
    // No real count is negative, so a -1 left at the end would show that the watcher never stored
    // one.
    std::atomic<int> countSeenWhileWriterWaits{-1};
    std::thread reader([&] {
        lock->lock(IAdvancedLock::kShared);
        readerHolds.count_down();
        readerMayGo.wait();
        lock->unlock(IAdvancedLock::kShared);
    });
    std::thread watcher([&] {
        readerHolds.wait();
        // A waiting writer keeps new readers out: that is when addHandler is blocked in the lock.
        while (lock->tryLock(IAdvancedLock::kShared)) {
            // A probe that succeeds holds the lock itself and must give it back at once, or the
            // watcher would be the one keeping the writer out.
            lock->unlock(IAdvancedLock::kShared);
            std::this_thread::yield();
        }
        // Counted before the reader is let go. Afterwards the writer could finish first and the
        // count could already be 4.
        countSeenWhileWriterWaits = registry->countHandlers();
        readerMayGo.count_down();
    });
    // Without this wait addHandler could run before the reader has the lock and would meet no one
    // to wait for.
    readerHolds.wait();
    registry->addHandler(new FakeHandler({FileType("Late", "late", "x/late")}, 3, &alive), false);
    // Both threads use the latches and the counter on this stack, and destroying a thread that was
    // not joined ends the program.
    reader.join();
    watcher.join();
    EXPECT_EQ(countSeenWhileWriterWaits.load(), 3);
    EXPECT_EQ(registry->countHandlers(), 4);
}

// ---- start-up from the plug-in manager -------------------------------------------------------------------

int pluginHandlersAlive = 0;

TEST(PresetFileRegistryTest, InitializeAddsThePlugInHandlers) {
    constexpr UID kClassID{0x5E1A7C20, 0x14B2, 0x4F7E, 0x9C, 0x31, 0x2A, 0x6D, 0x0B, 0x77, 0x18, 0xE4};
    PlugInClassDescription description;
    description.classID = kClassID;
    description.name = "Test Preset Handler";
    description.category = PresetFileRegistry::kHandlerCategory;
    IPlugInManager& plugIns = ZorvGetPlugInManager();
    // The factory captures nothing, which is why its counter lives at namespace scope. The
    // handler's first reference goes to whoever called the factory.
    ASSERT_TRUE(plugIns.registerFactory(description, []() -> IUnknown* {
        auto* handler =
            new FakeHandler({FileType("Plug-in", "plugpreset", "x/plug-preset")}, 3, &pluginHandlersAlive);
        return handler->asUnknown();
    }));
    auto registry = makeRef<PresetFileRegistry>();
    EXPECT_EQ(registry->initialize(nullptr), kResultOk);
    // Relies on no other factory of this category being registered in the test program.
    ASSERT_EQ(registry->countHandlers(), 1);
    EXPECT_EQ(registry->getHandlerForFileType(typeOf("plugpreset", "")), registry->getHandler(0));
    EXPECT_EQ(pluginHandlersAlive, 1);
    registry->terminate();
    EXPECT_EQ(pluginHandlersAlive, 0);
    // The plug-in manager is shared by the whole program: a factory left in it would add its
    // handler to registries that later tests initialize.
    plugIns.unregisterFactory(kClassID);
}

// ---- handlers that cannot be held, handlers from outside the program --------------------------------------

/** A registry whose list never grows, as when memory runs out. */
class FullRegistry : public PresetFileRegistry {
protected:
    // addHandler still runs as usual and only this step fails, so the test sees how it backs out.
    bool insertHandler(IPresetHandler*, bool) override { return false; }
};

// Runs once as default and once not, because the default field is a second place where a handler
// that isn't held could be left behind.
TEST(PresetFileRegistryTest, AHandlerThatCannotBeInsertedChangesNothingAndIsGivenBack) {
    FakeManager manager;
    int alive = 0;
    auto registry = makeRef<FullRegistry>();
    for (bool isDefault : {true, false}) {
        auto* handler = new FakeHandler({FileType("Sound", "snd", "audio/x-snd")}, 3, &alive);
        handler->retain(); // the test's own, beside the one handed over
        registry->addHandler(handler, isDefault);
        EXPECT_EQ(registry->countHandlers(), 0);
        EXPECT_EQ(registry->getDefaultHandler(), nullptr);
        EXPECT_EQ(registry->getDefaultHandlerField(), nullptr) << "never the default without being held";
        handler->signal(*makeRef<Message>(MutableCString("LocationsChanged")));
        EXPECT_TRUE(manager.updates.empty()) << "not observed";
        // Comes last because it destroys the handler. Two references existed, the test's and the
        // one handed over; a result of 1 would mean the registry kept its own.
        EXPECT_EQ(handler->release(), 0) << "the reference handed over was given back";
    }
    EXPECT_EQ(alive, 0);
    registry->terminate();
}

/** A handler made outside the program's class framework: no framework object behind its faces, so the
    registry hands it back to the plug-in manager. */
class ForeignHandler final : public IPresetHandler {
public:
    explicit ForeignHandler(int& alive) : alive(alive) { ++alive; }

    // Answers only for its two faces, so a query for anything else, a framework object included,
    // fails and sets out to null.
    tresult queryInterface(const UID& iid, void** out) override {
        if (!out) return kNoInterface;
        if (iid == IUnknown::iid || iid == IPresetHandler::iid) {
            // The caller receives a reference of its own along with the pointer.
            retain();
            *out = static_cast<IPresetHandler*>(this);
            return kResultOk;
        }
        *out = nullptr;
        return kNoInterface;
    }
    std::int32_t retain() override { return ++count; }
    std::int32_t release() override {
        // The count is copied first, because after the delete the member no longer exists and
        // could not be returned.
        const std::int32_t left = --count;
        if (left == 0) delete this;
        return left;
    }

    std::uint32_t getFlags() override { return 1; }
    // Handles no object, so a registry can find this handler only by its file type or as the
    // default.
    bool canHandle(IUnknown*) override { return false; }
    bool getWriteLocation(Url&, IAttributes*) override { return false; }
    bool getLocation(Url&, IAttributes*, std::int32_t) override { return false; }
    bool getSubFolder(String&, IAttributes*) override { return false; }
    FileType getFileTypeAt(std::int32_t index) override {
        return index == 0 ? FileType("Foreign", "foreignpreset", "application/x-foreign") : FileType();
    }
    FileType getFileType() override { return getFileTypeAt(0); }
    ObjectRef<IPreset> openPreset(const Url&, IPresetDescriptorData*) override { return {}; }
    ObjectRef<IPreset> createPreset(const Url&, IAttributes*) override { return {}; }
    std::uint32_t getFlagsFor(IUnknown*) override { return 0; }

private:
    // Private, so that release is the only way to end a handler; it cannot be made on the stack or
    // deleted directly.
    ~ForeignHandler() { --alive; }

    int& alive;
    // Starts with the creator's reference, which the test passes on to addHandler.
    std::int32_t count = 1;
};

// The handler's own reference count is the proof here. The original takes over the first reference
// and the clone adds another, so ending the original leaves alive at 1, and ending the clone
// brings it to 0.
TEST(PresetFileRegistryTest, ForeignHandlersAreGivenBackByEveryRegistryThatHeldThem) {
    int alive = 0;
    auto registry = makeRef<PresetFileRegistry>();
    auto* foreign = new ForeignHandler(alive);
    registry->addHandler(foreign, true);
    EXPECT_EQ(registry->getHandlerForFileType(typeOf("FOREIGNPRESET", "")), foreign);
    ObjectRef<Object> copy = adoptRef(registry->clone());
    // A bare pointer for reaching the registry's own methods; copy keeps the object alive.
    auto* clone = static_cast<PresetFileRegistry*>(copy.get());
    ASSERT_EQ(clone->countHandlers(), 1);
    EXPECT_EQ(clone->getDefaultHandlerField(), foreign);

    registry->terminate();
    EXPECT_EQ(alive, 1) << "the copy still holds it";
    EXPECT_EQ(clone->getHandler(0), foreign);
    clone->terminate();
    EXPECT_EQ(alive, 0);
}

// ---- file actions ----------------------------------------------------------------------------------------

class FileActionsTest : public RegistryFixture {
protected:
    ObjectRef<PresetFileActions> actions() { return makeRef<PresetFileActions>(*registry); }

    static ObjectRef<FileDescriptor> file(const char* name, const char* title = nullptr) {
        // Stays null without a title. It is declared outside the block so that the attributes live
        // until the descriptor has been made from them.
        ObjectRef<IAttributes> metaInfo;
        if (title) {
            auto attributes = makeRef<Attributes>();
            MetaInfo::setTitle(*attributes, String(title));
            metaInfo = attributes;
        }
        return makeRef<FileDescriptor>(String(name), String(), 0, DateTime(), metaInfo.get());
    }
};

/** Keeps what arrives on a channel. */
class ChannelListener : public Object {
public:
    // Keeps the argument without a reference, so it may be used only while the test holds the
    // object. A message without arguments leaves the earlier one in place.
    void notify(ISubject*, IMessage& message) override {
        ids.emplace_back(message.getID().str());
        if (message.getArgCount() > 0) argument = message.getArg(0).asObject();
    }
    std::vector<std::string> ids;
    IUnknown* argument = nullptr;
};

TEST_F(FileActionsTest, OpenFileAnnouncesThePreset) {
    FakeManager manager;
    auto listener = makeRef<ChannelListener>();
    addNamedObserver(PresetFileActions::kChannel, listener.get());
    // The manager has no preset to give yet, so opening fails, and neither the manager nor the
    // channel hears of it.
    EXPECT_FALSE(actions()->openFile(Url(String("file:///p/Missing.preset"))));
    EXPECT_TRUE(listener->ids.empty());
    EXPECT_TRUE(manager.created.empty());

    auto opened = makeRef<Preset>(0, String("Warm"));
    manager.presetToOpen = opened;
    EXPECT_TRUE(actions()->openFile(Url(String("file:///p/Warm.preset"))));
    EXPECT_EQ(manager.created, std::vector<std::string>{"p/Warm.preset"});
    EXPECT_EQ(manager.createdPreset, static_cast<IPreset*>(opened.get()));
    EXPECT_EQ(listener->ids, std::vector<std::string>{"OpenPreset"});
    // Compares identity, since pointers to different faces of one object can differ.
    EXPECT_TRUE(isSameObject(listener->argument, opened->asUnknown()));
    // Channels are found by name and not tied to this test, so the listener is taken off before it
    // goes away.
    removeNamedObserver(PresetFileActions::kChannel, listener.get());
}

// An empty askedName means the manager was not asked whether the preset exists.
struct FileStateCase {
    const char* what;
    const char* fileName;
    const char* existing;
    std::int32_t state;
    const char* askedName;
};

class FileStateTest : public FileActionsTest, public ::testing::WithParamInterface<FileStateCase> {};

TEST_P(FileStateTest, Answers) {
    FakeManager manager;
    manager.existingName = GetParam().existing;
    EXPECT_EQ(actions()->getFileState(*file(GetParam().fileName, "Title")), GetParam().state);
    EXPECT_EQ(manager.askedName, GetParam().askedName);
    // When the file is not handled, presetExists is never called, so askedTitle is still empty and
    // askedWithType still true.
    if (GetParam().state != IFileActions::kNotHandled) {
        EXPECT_EQ(manager.askedTitle, "Title");
        EXPECT_FALSE(manager.askedWithType);
    }
}

// "Song.wav" is turned away by its extension before any name is compared, although a preset "Song"
// exists. "Warm.preset" gives 2 while only "Cold" exists and 3 once "Warm" does. Only the last
// extension is cut off, so "Warm.Pad.preset" asks for "Warm.Pad" and not "Warm".
INSTANTIATE_TEST_SUITE_P(Registry, FileStateTest,
                         ::testing::Values(FileStateCase{"not a preset", "Song.wav", "Song", 0, ""},
                                           FileStateCase{"new preset", "Warm.preset", "Cold", 2, "Warm"},
                                           FileStateCase{"existing preset", "Warm.preset", "Warm", 3, "Warm"},
                                           FileStateCase{"cut at the last dot", "Warm.Pad.preset", "Warm.Pad",
                                                         3, "Warm.Pad"}),
                         test::CaseName());

// No FakeManager is made, so no access is set, and even a file with the right extension is not
// handled.
TEST_F(FileActionsTest, FileStateWithoutTheManagerIsNotHandled) {
    EXPECT_EQ(actions()->getFileState(*file("Warm.preset")), IFileActions::kNotHandled);
}

TEST_F(FileActionsTest, TargetFolderFallsBackToTheDefaultHandler) {
    FakeManager manager;
    Url target;
    EXPECT_FALSE(actions()->getTargetFolder(target, *file("Warm.preset"))) << "no handler has a location";
    preset->writeLocation = Url(String("file:///presets/Default"), IUrl::kFolder);
    EXPECT_TRUE(actions()->getTargetFolder(target, *file("Warm.preset")));
    EXPECT_EQ(target.getPath().toUTF8(), "presets/Default");
    // The manager decides what counts as a preset file, so this fails even though the sound
    // handler knows the extension and the default handler has a location.
    EXPECT_FALSE(actions()->getTargetFolder(target, *file("Kick.snd"))) << "not a preset file type";

    // The handler of the type refuses: the default handler answers.
    auto* typed = new FakeHandler({FileType("Typed", "preset", "x/typed")}, 3, &alive);
    // Added as default, so it goes to the front and becomes the first handler for "preset", ahead
    // of the fixture's own.
    registry->addHandler(typed, true);
    auto* fallback = new FakeHandler({FileType("Fallback", "fallbackpreset", "x/fallback")}, 3, &alive);
    fallback->writeLocation = Url(String("file:///presets/Fallback"), IUrl::kFolder);
    registry->addHandler(fallback, true);
    // list: fallback, typed, preset, ...; the type's handler is typed (first with "preset").
    EXPECT_TRUE(actions()->getTargetFolder(target, *file("Warm.preset")));
    // The handler named preset also knows this extension and still has its location, yet it is not
    // asked: only the first handler of the type and then the default are.
    EXPECT_EQ(target.getPath().toUTF8(), "presets/Fallback");
    // With a location of its own, the handler of the type answers, and the default is no longer
    // needed.
    typed->writeLocation = Url(String("file:///presets/Typed"), IUrl::kFolder);
    EXPECT_TRUE(actions()->getTargetFolder(target, *file("Warm.preset")));
    EXPECT_EQ(target.getPath().toUTF8(), "presets/Typed");
}

} // namespace
} // namespace tz

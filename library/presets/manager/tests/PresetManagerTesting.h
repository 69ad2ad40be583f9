// What the preset manager's tests share: a content and an installed folder of their own, the registry
// with the package, collection and a palette handler, stored presets and recorders of the channels.
#pragma once

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/storage/files/IPreset.h"
#include "foundation/storage/files/StorableObject.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/actions/Action.h"
#include "framework/application/actions/ProgressConfiguration.h"
#include "library/presets/collections/IPresetCollection.h"
#include "library/presets/collections/ObjectPreset.h"
#include "library/presets/collections/PresetCollectionHandler.h"
#include "library/presets/collections/testing/PresetTestObjects.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/model/Preset.h"
#include "library/presets/model/PresetPackageHandler.h"
#include "library/presets/model/SimplePreset.h"
#include "library/presets/registry/PresetSystem.h"
#include "platform/system/core/testing/StreamTesting.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/system/threads/ThreadPool.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tz::presetmanagertest {

using Document = test::TextData;
using Kit = test::TextKit;

/** A progress indicator that records what it is told and is cancelled by the user at a given text
    (never without one). */
class CancellingIndicator : public Implements<Object, IProgressIndicator, IProgressConfiguration> {
public:
    explicit CancellingIndicator(std::vector<std::string>& calls, std::string cancelAt = std::string())
        : calls(calls), cancelAt(std::move(cancelAt)) {}
    void setTitle(const String& title) override { calls.push_back("title " + title.toUTF8()); }
    void setText(const String& text) override {
        if (cancelAt.empty() || text.toUTF8() != cancelAt) return;
        calls.push_back("cancel at " + cancelAt);
        Message hit{MutableCString("cancelButtonHit")};
        signal(hit);
    }
    void setProgress(const ProgressValue&) override {}
    void setOptions(std::uint32_t) override {}
    void setLevelCount(std::int32_t, std::int32_t) override {}
    void beginProgress() override { calls.push_back("begin"); }
    void endProgress() override { calls.push_back("end"); }
    tresult setValue(std::int32_t id, double value) override {
        calls.push_back("value " + std::to_string(id) + " = " + std::to_string(value));
        return kResultOk;
    }

private:
    std::vector<std::string>& calls;
    std::string cancelAt;
};

/** A preset that is only a location (or none). */
class LocatedPreset : public Preset {
public:
    explicit LocatedPreset(const Url& location, const String& name = String("Located"))
        : Preset(0, name), location(location) {}
    bool getUrl(Url& out) const override {
        if (location.isEmpty()) return false;
        out = location;
        return true;
    }

private:
    Url location;
};

/** What one channel delivered: "message name", "message name: preset name or location" or "message name:
    text, text". */
class ChannelRecorder : public Object {
public:
    explicit ChannelRecorder(const char* channel) : channel(channel) { addNamedObserver(channel, this); }
    ~ChannelRecorder() override { removeNamedObserver(channel, this); }

    void notify(ISubject*, IMessage& message) override {
        std::string entry = message.getID().str();
        if (message.getArgCount() > 0 && message.getArg(0).isString()) {
            // Class key and path.
            entry += ": " + message.getArg(0).asString().toUTF8();
            for (std::int32_t at = 1; at < message.getArgCount(); at++)
                entry += ", " + message.getArg(at).asString().toUTF8();
        } else if (message.getArgCount() > 0) {
            IScriptable* argument = message.getArg(0).asObject();
            ObjectRef<IPreset> preset = adoptRef(tz::queryInterface<IPreset>(argument));
            if (preset) {
                entry += ": " + preset->getPresetName().toUTF8();
            } else if (auto* url = unknown_cast<Url>(argument)) {
                char path[4096] = {};
                (void)url->toPosixPath(path, sizeof path);
                entry += std::string(": ") + path;
            }
        }
        entries.push_back(entry);
    }

    std::vector<std::string> entries;

private:
    const char* channel;
};

/** Keeps scheduled items until the test runs them on its own thread. */
class ManualPool : public Counted<IThreadPool> {
public:
    bool scheduleWork(IWorkItem* item) override {
        if (!item) return false;
        item->retain();
        queued.push_back(item);
        return true;
    }
    void cancelWork(const void* owner, std::int32_t flags) override {
        if (flags != kCancelOwner) return;
        for (auto it = queued.begin(); it != queued.end();)
            if ((*it)->getOwner() == owner) {
                (*it)->cancel();
                (*it)->release();
                it = queued.erase(it);
            } else {
                ++it;
            }
    }
    void terminate() override { cancelAll(); }
    std::int32_t countThreads() const override { return 0; }
    void runAll() {
        while (!queued.empty()) {
            IWorkItem* item = queued.front();
            queued.pop_front();
            item->work();
            item->release();
        }
    }
    void cancelAll() {
        while (!queued.empty()) {
            queued.front()->cancel();
            queued.front()->release();
            queued.pop_front();
        }
    }

protected:
    ~ManualPool() override { cancelAll(); }

private:
    std::deque<IWorkItem*> queued;
};

inline std::string pathOf(const Url& url) {
    char path[4096] = {};
    (void)url.toPosixPath(path, sizeof path);
    return path;
}

/** The folders of the whole test program: the package handler keeps the installed folder it met first. */
inline const test::TemporaryFolder& programFolder() {
    static const test::TemporaryFolder folder;
    return folder;
}

/** Every test starts with empty user and installed folders, the registry with the package, collection and
    a palette handler, and no manager; the manager's and the file system's channels are recorded. */
class ManagerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(programFolder().isValid());
        terminatePresetSingletons();
        // Favourites a run before wrote are not this test's.
        std::filesystem::remove(favoritesFile());
        std::filesystem::remove(favoritesFile() + XmlSettings::kSetAsideSuffix);
        for (const char* name : {"content", "installed", "elsewhere"}) {
            std::filesystem::remove_all(at(name));
            std::filesystem::create_directories(at(name));
        }
        ASSERT_TRUE(ZorvSetSystemFolder(kSystemFolderContent, at("content").c_str()));
        ASSERT_TRUE(ZorvSetSystemFolder(kSystemFolderDeployment, at("installed").c_str()));
        registerPresetClasses();
        registerPresetCollectionClasses();
        sharedPresetHandler().setPresetRootFolder(folderUrl("content/Presets"));
        registerPresetPackageHandler();
        registerPresetCollectionHandler();
        auto palettes = makeRef<SimplePresetHandler>(FileType("Palette", "palette", "application/x-palette"));
        palettes->setSubFolder(String("Palettes"));
        palettes->setCategory(String("ColorPalette"));
        registerSimplePresetHandler(palettes.get());
        Attributes::setString(*metaInfo, MetaInfo::kClassVendor, String("Acme"));
        Attributes::setString(*metaInfo, MetaInfo::kClassName, String("Synth"));
    }
    void TearDown() override {
        terminatePresetSingletons();
        (void)ZorvGetSignalHandler().pump();
        ZorvSetSystemFolder(kSystemFolderContent, nullptr);
        ZorvSetSystemFolder(kSystemFolderDeployment, nullptr);
    }

    static std::string at(const std::string& name) { return programFolder().at(name); }
    /** The settings file of the favourites. */
    static std::string favoritesFile() {
        XmlSettings settings{String(PresetFavorites::kSettingsName)};
        return pathOf(settings.getFileUrl());
    }
    static Url fileUrl(const std::string& name) {
        Url url;
        url.fromPosixPath(at(name).c_str(), IUrl::kFile);
        return url;
    }
    static Url folderUrl(const std::string& name) {
        Url url;
        url.fromPosixPath(at(name).c_str(), IUrl::kFolder);
        return url;
    }
    static bool exists(const std::string& name) { return std::filesystem::exists(at(name)); }

    /** A preset file of the fixture's class stored at name (below the program folder). */
    Url storePresetFile(const std::string& name, const std::string& text = "data") {
        std::filesystem::create_directories(std::filesystem::path(at(name)).parent_path());
        const Url location = fileUrl(name);
        ObjectRef<IPreset> preset = sharedPresetHandler().createPreset(location, metaInfo.get());
        auto document = makeRef<Document>(text);
        EXPECT_TRUE(preset && preset->store(document->asUnknown())) << name;
        return location;
    }

    /** A collection of the members "Kick" and "Snare" at name. */
    Url storeKit(const std::string& name) {
        std::filesystem::create_directories(std::filesystem::path(at(name)).parent_path());
        const Url location = fileUrl(name);
        ObjectRef<IPreset> preset = presetCollectionHandlerInstance().createPreset(location, metaInfo.get());
        auto kit = makeRef<Kit>();
        kit->parts = {{"Kick", "boom"}, {"Snare", "crack"}};
        EXPECT_TRUE(preset && preset->store(kit->asUnknown())) << name;
        return location;
    }

    IPresetManager& manager() { return *presetManagerInstance(); }

    ObjectRef<Attributes> metaInfo = makeRef<Attributes>();
    ChannelRecorder presets{PresetManager::kChannel};
    ChannelRecorder files{PresetManager::kFileSystemChannel};
};

} // namespace tz::presetmanagertest

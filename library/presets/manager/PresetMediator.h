// What the preset system builds around IPresetMediator: the mediator base with its default answers, the
// adapter through which a script object acts as a mediator, the filter that tells whether a preset belongs
// to a mediator's kind, and the export item and converter that let a mediator be dragged out as a file.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/files/FileDescriptor.h"
#include "foundation/storage/files/IPresetMediator.h"
#include "foundation/storage/values/ConverterRegistry.h"
#include "framework/application/presentation/PlugInClass.h"
#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"

namespace tz {

/** A mediator's defaults: no MIME type or title; store and restore go to the preset target. */
class PresetMediatorBase : public Implements<Object, IPresetMediator> {
public:
    const String& getPresetMimeType() override;
    const String& getPresetTitle(String& out, std::int32_t purpose) override;
    /** The preset's store with the target. */
    [[nodiscard]] bool storePreset(IPreset& preset) override;
    /** The preset's restore into the target. */
    [[nodiscard]] bool restorePreset(IPreset& preset) override;
};

/** Lets a script object act as a mediator: "getPresetMetaInfo" (the list), "storePreset" and
    "restorePreset" (the preset) are called as its methods; a method answers success only with a number
    whose whole-number part is not 0. Made for aggregation: the factory hands out the inner face, which keeps
    the count and answers IPresetMediator with the mediator face; that face forwards queryInterface, retain
    and release to the outer object, and without one answers kNoInterface and 1 (the inner holds it). */
class ScriptPresetMediator final : public Counted<IUnknown> {
public:
    /** The name scripts know the face by. */
    static constexpr const char* kInterfaceName = "IPresetMediator";

    /** The inner face (the caller's reference); script is retained, outer (may be null) is not. */
    static ObjectRef<IUnknown> create(IScriptable* script, IUnknown* outer);

    /** Answers IPresetMediator with the mediator face as well. */
    tresult queryInterface(const UID& iid, void** out) override;

    /** The mediator face (no new reference). */
    IPresetMediator& getMediator() { return face; }

private:
    class Face : public IPresetMediator {
    public:
        explicit Face(ScriptPresetMediator& owner) : owner(owner) {}
        virtual ~Face() = default;
        Face(const Face&) = delete;
        Face& operator=(const Face&) = delete;
        tresult queryInterface(const UID& iid, void** out) override;
        std::int32_t retain() override;
        std::int32_t release() override;
        bool getPresetMetaInfo(Attributes& metaInfo) override;
        /** The adapter itself. */
        IUnknown* getPresetTarget() override { return &owner; }
        const String& getPresetMimeType() override;
        const String& getPresetTitle(String& out, std::int32_t purpose) override;
        [[nodiscard]] bool storePreset(IPreset& preset) override;
        [[nodiscard]] bool restorePreset(IPreset& preset) override;

    private:
        ScriptPresetMediator& owner;
    };

    ScriptPresetMediator(IScriptable* script, IUnknown* outer);
    ~ScriptPresetMediator() override = default;

    /** Whether the script's method answered success. */
    bool call(const char* method, IScriptable* argument);

    ObjectRef<IScriptable> script;
    IUnknown* outer;
    Face face{*this};
};

/** Whether a preset belongs to a mediator's kind: by class ID (or the alternative class ID) when the
    kind has one, else by category; a preset without a class ID by category and sub-category. A "Class:ID"
    that is no identifier text counts as absent. */
class PresetClassFilter : public Implements<Object, IObjectFilter> {
public:
    /** The kind the mediator fills in (null: an empty kind). */
    explicit PresetClassFilter(IPresetMediator* mediator);

    bool matches(IUnknown* object) override;

private:
    UID classId;
    UID altClassId;
    String category;
    String subCategory;
};

/** A mediator's state as a file to write (a drag out of the program): its title for export, the type of
    its handler, and the store with store kind 2. Answers the file description's identifier and the
    contribution item's. */
class PresetExportItem : public Implements<Object, IFileExportData, IContributionItem> {
public:
    /** mediator is retained (may be null: nothing can be written). */
    explicit PresetExportItem(IPresetMediator* mediator);

    bool getTitle(String& title) const override;
    bool getFileName(String& name) const override { return getTitle(name); }
    bool getFileType(FileType& type) const override;
    bool getFileSize(std::int64_t&) const override { return false; }
    bool getFileTime(DateTime& time) const override;
    bool getMetaInfo(IAttributes&) const override { return false; }
    /** Stores through the mediator at location: kResultOk, else kResultFailed. */
    [[nodiscard]] tresult writeToLocation(const Url& location) override;

private:
    ObjectRef<IPresetMediator> mediator;
};

/** Offered every dragged object: an object that is (or converts to) a mediator with a preset target gets an
    export item. */
class PresetExportConverter : public Implements<Object, IContributor> {
public:
    const char* getName() override { return ""; }
    bool getTitle(String&) override { return false; }
    bool contribute(IContributionSink* sink, IUnknown* object, IUnknown* context) override;
};

/** A script object presented as the face of that name (only "IPresetMediator" is known, once registered);
    null otherwise. Main thread. */
ObjectRef<IUnknown> createScriptInterface(const char* interfaceName, IScriptable* script, IUnknown* outer);

/** Start-up: makes script objects presentable as IPresetMediator and adds one export converter to the
    converter registry's contributors. Later calls do nothing while that registry lives. Main thread. */
void registerPresetMediatorServices();

} // namespace tz

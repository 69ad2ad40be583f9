/*
 * Supplies what surrounds a preset mediator: default answers, an adapter that forwards to a
 * script's methods, a filter for matching presets, and export as a file.
 * registerPresetMediatorServices() has to run first, since it lets createScriptInterface() hand
 * out adapters and adds the export contributor. From then on an object offered to the contributor
 * is converted to a mediator and wrapped in an export item, which collects the meta information
 * and stores the preset only when it is asked to write.
 */
#include "library/presets/manager/PresetMediator.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/files/PackageInfo.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/storage/url/Url.h"
#include "library/presets/manager/PresetNaming.h"
#include "library/presets/model/Preset.h"
#include "platform/system/threads/MainThread.h"

#include <cmath>
#include <cstring>

namespace tz {

namespace {

// The getters return a reference, so the empty text needs static storage; a temporary would be
// gone before the caller read it.
const String& emptyText() {
    static const String empty;
    return empty;
}

bool scriptKnowsMediators TZ_GUARDED_BY(theMainThread) = false;
// Holds the registry's address rather than a flag, so a registry at another address gets its own
// contributor.
const IConverterRegistry* exportConverterRegisteredWith TZ_GUARDED_BY(theMainThread) = nullptr;

/** A script's result counts as success only as a number whose whole-number part is not 0. */
bool isTrueResult(const Variant& result) {
    if (result.isInt()) return result.asInt64() != 0;
    // Tested on the magnitude, without a cast to an integer that could overflow: 0.9 fails, 1.0
    // and -1.5 succeed, and NaN fails.
    if (result.isFloat()) return std::fabs(result.asDouble()) >= 1.0;
    return false;
}

// A missing key and unreadable text both give the null identifier. A fresh UID is returned then,
// so nothing depends on what a failed parse left in id.
UID parseClassID(const IAttributes& metaInfo, const char* key) {
    String text;
    UID id;
    if (!getStringAttribute(metaInfo, text, key) || !id.fromString(text)) return UID();
    return id;
}

constexpr const char* kAltClassID = "Class:AltClassID";

} // namespace

// ---- PresetMediatorBase ----------------------------------------------------------------------------------

const String& PresetMediatorBase::getPresetMimeType() { return emptyText(); }

// Clears out, so a caller's earlier text cannot pass for a title. PresetExportItem::getTitle()
// turns the empty text into false.
const String& PresetMediatorBase::getPresetTitle(String& out, std::int32_t) {
    out = String();
    return out;
}

bool PresetMediatorBase::storePreset(IPreset& preset) { return preset.store(getPresetTarget()); }

bool PresetMediatorBase::restorePreset(IPreset& preset) { return preset.restore(getPresetTarget()); }

// ---- ScriptPresetMediator --------------------------------------------------------------------------------

ScriptPresetMediator::ScriptPresetMediator(IScriptable* script, IUnknown* outer)
    : script(retainRef(script)), outer(outer) {}

// adoptRef takes over the reference the new object starts with, so the caller holds the only one.
ObjectRef<IUnknown> ScriptPresetMediator::create(IScriptable* script, IUnknown* outer) {
    return adoptRef(static_cast<IUnknown*>(new ScriptPresetMediator(script, outer)));
}

tresult ScriptPresetMediator::queryInterface(const UID& iid, void** out) {
    if (out && iid == IPresetMediator::iid) {
        // Counted through the face, not on this object, because the caller will release through
        // the face too. With an outer object both calls reach the outer; without one neither
        // changes a count, and the pointer is good only while the inner object is held.
        face.retain();
        *out = static_cast<IPresetMediator*>(&face);
        return kResultOk;
    }
    return Counted::queryInterface(iid, out);
}

// No script, a failed invocation and a result that isTrueResult() rejects all come back as the
// same false.
bool ScriptPresetMediator::call(const char* method, IScriptable* argument) {
    if (!script) return false;
    Variant value;
    value.setObject(argument);
    auto message = makeRef<Message>(MutableCString(method), value);
    Variant result;
    if (!script->invokeMethod(result, *message)) return false;
    return isTrueResult(result);
}

tresult ScriptPresetMediator::Face::queryInterface(const UID& iid, void** out) {
    // With an outer object the face answers no interface itself, so the aggregate looks like one
    // object from either side.
    if (owner.outer) return owner.outer->queryInterface(iid, out);
    if (out) *out = nullptr;
    return kNoInterface;
}

std::int32_t ScriptPresetMediator::Face::retain() { return owner.outer ? owner.outer->retain() : 1; }

std::int32_t ScriptPresetMediator::Face::release() { return owner.outer ? owner.outer->release() : 1; }

bool ScriptPresetMediator::Face::getPresetMetaInfo(Attributes& metaInfo) {
    return owner.call("getPresetMetaInfo", &metaInfo);
}

const String& ScriptPresetMediator::Face::getPresetMimeType() { return emptyText(); }

const String& ScriptPresetMediator::Face::getPresetTitle(String& out, std::int32_t) {
    out = String();
    return out;
}

bool ScriptPresetMediator::Face::storePreset(IPreset& preset) {
    return owner.call("storePreset", Object::castFrom(&preset));
}

bool ScriptPresetMediator::Face::restorePreset(IPreset& preset) {
    return owner.call("restorePreset", Object::castFrom(&preset));
}

// ---- PresetClassFilter -----------------------------------------------------------------------------------

PresetClassFilter::PresetClassFilter(IPresetMediator* mediator) {
    auto metaInfo = makeRef<PackageInfo>();
    // The result is ignored on purpose of the defaults: keys that were not filled in read as null
    // identifiers or empty text below.
    if (mediator) (void)mediator->getPresetMetaInfo(*metaInfo);
    classId = parseClassID(*metaInfo, MetaInfo::kClassID);
    altClassId = parseClassID(*metaInfo, kAltClassID);
    category = MetaInfo::getCategory(*metaInfo);
    (void)getStringAttribute(*metaInfo, subCategory, MetaInfo::kClassSubCategory);
}

bool PresetClassFilter::matches(IUnknown* object) {
    ObjectRef<IPreset> preset = adoptRef(tz::queryInterface<IPreset>(object));
    // Borrowed from the preset, which the local reference keeps alive until the comparison is
    // done.
    IAttributes* metaInfo = preset ? preset->getMetaInfo() : nullptr;
    if (!metaInfo) return false;
    // For a kind without a class ID, neither the preset's own class ID nor its sub-category is
    // looked at.
    if (classId.isNull()) return MetaInfo::getCategory(*metaInfo) == category;
    const UID presetClass = parseClassID(*metaInfo, MetaInfo::kClassID);
    // A preset that names a class is judged by that alone: for a kind with class A and alternative
    // B, a preset of B matches, while one of C fails even in the same category.
    if (!presetClass.isNull())
        return presetClass == classId || (!altClassId.isNull() && presetClass == altClassId);
    String presetSubCategory;
    (void)getStringAttribute(*metaInfo, presetSubCategory, MetaInfo::kClassSubCategory);
    return MetaInfo::getCategory(*metaInfo) == category && presetSubCategory == subCategory;
}

// ---- export ----------------------------------------------------------------------------------------------

PresetExportItem::PresetExportItem(IPresetMediator* mediator) : mediator(retainRef(mediator)) {}

bool PresetExportItem::getTitle(String& title) const {
    if (!mediator) return false;
    (void)mediator->getPresetTitle(title, IPresetMediator::kTitleForExport);
    return !title.isEmpty();
}

bool PresetExportItem::getFileType(FileType& type) const {
    if (!mediator) return false;
    type = handlerForMediator(mediator.get()).getFileType();
    return true;
}

bool PresetExportItem::getFileTime(DateTime& time) const {
    // Reset although the answer is false, so the caller is not left with an old time.
    time = DateTime();
    return false;
}

// The meta information is gathered anew for each write, so it reflects the mediator at that moment
// rather than when the item was made. A mediator that reports failure there does not stop the
// store.
tresult PresetExportItem::writeToLocation(const Url& location) {
    if (!mediator) return kResultFailed;
    auto metaInfo = makeRef<PackageInfo>();
    (void)mediator->getPresetMetaInfo(*metaInfo);
    IPresetHandler& handler = handlerForMediator(mediator.get());
    return storePresetWithMediator(location, metaInfo.get(), handler, *mediator,
                                   IPresetNotification::kStoreExport)
               ? kResultOk
               : kResultFailed;
}

bool PresetExportConverter::contribute(IContributionSink* sink, IUnknown* object, IUnknown*) {
    if (!sink || !object) return false;
    // The cast relies on converters returning the very interface they were asked for. The
    // reference that comes with it is adopted, and a null result passes through to the check
    // below.
    ObjectRef<IPresetMediator> mediator = adoptRef(
        static_cast<IPresetMediator*>(ConverterRegistry::instance().convert(object, IPresetMediator::iid)));
    if (!mediator || !mediator->getPresetTarget()) return false;
    // The item retains the mediator, so it can still write after the local reference here has
    // ended.
    auto item = makeRef<PresetExportItem>(mediator.get());
    sink->addItem(static_cast<IContributionItem*>(item.get()), 0);
    return true;
}

// ---- start-up --------------------------------------------------------------------------------------------

ObjectRef<IUnknown> createScriptInterface(const char* interfaceName, IScriptable* script, IUnknown* outer) {
    TZ_ASSERT_MAIN_THREAD();
    // The null checks come before strcmp, which must not be given a null name.
    if (!scriptKnowsMediators || !interfaceName || !script ||
        std::strcmp(interfaceName, ScriptPresetMediator::kInterfaceName) != 0)
        return {};
    return ScriptPresetMediator::create(script, outer);
}

void registerPresetMediatorServices() {
    TZ_ASSERT_MAIN_THREAD();
    scriptKnowsMediators = true;
    ConverterRegistry& registry = ConverterRegistry::instance();
    // A second call with the same registry stops here, which keeps an object from being offered
    // for export twice.
    if (exportConverterRegisteredWith == &registry) return;
    exportConverterRegisteredWith = &registry;
    registry.addContributor(makeRef<PresetExportConverter>().get());
}

} // namespace tz

/*
 * Keeps the index of presets in line with the handlers' locations on disk. Depending on the
 * filling, a kind's locations are scanned when that kind is first asked about, or updatePresets
 * compares the recorded locations with those the handlers name now and treats each by how it
 * changed. Either way a PresetScanContext carries the store, the registry and the progress display
 * with its cancel, and finishScan then commits the store and rebuilds the class keys. Updates end
 * by signalling kPresetsRefreshed, whereas a moved folder is passed on as presets removed and
 * created. The entry points belong to the main thread.
 */
#include "library/presets/manager/PresetScanner.h"

#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/actions/Action.h"
#include "framework/application/actions/ProgressConfiguration.h"
#include "framework/application/gui/GuiServices.h"
#include "library/presets/index/PresetDescriptor.h"
#include "library/presets/index/PresetFolderSync.h"
#include "library/presets/index/PresetQueries.h"
#include "library/presets/manager/PresetFiles.h"
#include "library/presets/manager/PresetIndexSlot.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/model/Preset.h"
#include "library/presets/registry/PresetFileRegistry.h"
#include "library/presets/registry/PresetSystem.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tz {

void setProgressShowDelay(IProgressIndicator& indicator, double seconds) {
    // An indicator that does not offer the configuration interface keeps its own delay.
    if (ObjectRef<IProgressConfiguration> configuration =
            adoptRef(tz::queryInterface<IProgressConfiguration>(&indicator)))
        (void)configuration->setValue(IProgressConfiguration::kShowDelay, seconds);
}

namespace {

/** What a scan shows on the progress indicator, and the user's cancel ("cancelButtonHit") it hears. */
class ScanProgress : public Object, public IPresetScanListener {
public:
    static constexpr const char* kCancelButtonHit = "cancelButtonHit";

    // Expects a non-null indicator, which beginScanProgress ensures. Title, delay and observer are
    // in place before beginProgress, so a cancel is heard from the start.
    explicit ScanProgress(ObjectRef<IProgressIndicator> shown) : indicator(std::move(shown)) {
        static TranslatedString title("Presets", "Scanning Presets...");
        indicator->setTitle(title.get());
        setProgressShowDelay(*indicator, 0.3);
        ::tz::addObserver(indicator.get(), this);
        indicator->beginProgress();
    }
    // The display lasts as long as this object: dropping the last reference ends it. The observer
    // is removed here because the indicator may outlive the listener.
    ~ScanProgress() override {
        indicator->endProgress();
        ::tz::removeObserver(indicator.get(), this);
    }

    void setText(const String& text) override { indicator->setText(text); }
    void progress(double fraction, std::int32_t) override {
        ProgressValue value;
        value.fraction = fraction;
        indicator->setProgress(value);
    }
    bool isCancelled() override { return cancelled; }
    void notify(ISubject*, IMessage& message) override {
        if (message.getID() == MutableCString(kCancelButtonHit)) cancelled = true;
    }

private:
    ObjectRef<IProgressIndicator> indicator;
    // Set by notify and never cleared, so a cancel holds for the rest of the scan. Each scan makes
    // a new listener and starts uncancelled.
    bool cancelled = false;
};

/** Both paths start with "/" or neither does: a location written with one and without it is another. */
bool sameLeadingSlash(const Url& a, const Url& b) {
    return a.getPath().startsWith(String("/")) == b.getPath().startsWith(String("/"));
}

/** The location's descriptors against the disk: its tree built from the store, then synchronised. */
void synchroniseLocation(PresetScanContext& context, const Url& location, const String& subFolder) {
    PresetStoreFolder root(location.isCaseSensitive());
    buildStoreTree(root, context.getStore(), location);
    synchroniseFolder(context, location, subFolder, root);
}

/** The progress a scan shows, when an indicator can be made. */
ObjectRef<ScanProgress> beginScanProgress() {
    // Without an indicator the result is null, and the scan runs with no listener to show progress
    // or report a cancel.
    ObjectRef<IProgressIndicator> indicator = createProgressIndicator();
    return indicator ? makeRef<ScanProgress>(std::move(indicator)) : ObjectRef<ScanProgress>();
}

} // namespace

// Forgets which kinds were asked about and which locations were scanned, even when the value stays
// the same, so the next question about a kind scans again.
void PresetScanner::setFilling(PresetIndexFilling value) {
    TZ_ASSERT_MAIN_THREAD();
    filling = value;
    askedKinds.clear();
    covered.clear();
}

void PresetScanner::indexKind(IAttributes* metaInfo) {
    // The worker's queries answer from what the main thread indexed before it scheduled them.
    if (!metaInfo || !ZorvIsMainThread()) return;
    TZ_ASSERT_MAIN_THREAD();
    if (filling != PresetIndexFilling::kKindWhenAsked) return;
    ObjectRef<PresetDescriptorStore> store = retainRef(index.get());
    if (!store) return;
    // Kinds are told apart by their class key alone: meta information that differs in other
    // attributes but has the same key is not scanned a second time.
    const String key = presetClassKey(*metaInfo);
    for (const ObjectRef<Attributes>& asked : askedKinds)
        if (presetClassKey(*asked) == key) return;
    // A copy, because later updates scan this kind again and must not depend on what the caller
    // does with its attributes.
    auto kind = makeRef<Attributes>();
    kind->copyFrom(*metaInfo);
    // Recorded before the scan, so a kind whose scan was cancelled is not scanned again at the
    // next question; updateAskedKinds picks it up.
    askedKinds.push_back(kind);
    ObjectRef<ScanProgress> progress = beginScanProgress();
    {
        PresetScanContext context(*store, presetFileRegistryInstance(), progress.get());
        coverKind(context, *kind);
    }
    finishScan(*store);
}

void PresetScanner::coverKind(PresetScanContext& context, IAttributes& kind) {
    PresetFileRegistry& registry = presetFileRegistryInstance();
    for (std::int32_t at = 0; at < registry.countHandlers(); at++) {
        IPresetHandler* handler = registry.getHandler(at);
        Url location;
        for (std::int32_t number = 0; handler && handler->getLocation(location, &kind, number); number++) {
            // Skips a location equal to or inside one already done, so kinds that share a folder
            // scan it once. With "/P/A" covered, "/P/A/B" is skipped, but "/P" is still scanned
            // because it holds more than was covered.
            if (std::any_of(covered.begin(), covered.end(), [&](const Url& done) {
                    return done.isEqual(location) || done.contains(location);
                }))
                continue;
            synchroniseLocation(context, location, registry.getLocationTitle(location));
            // One cut short is done again by the next update.
            if (context.isCancelled()) return;
            covered.push_back(location);
        }
    }
}

void PresetScanner::updateAskedKinds(PresetDescriptorStore& store) {
    // Nothing was asked about: nothing to bring in line, and the index is not even opened.
    if (askedKinds.empty()) return;
    ObjectRef<ScanProgress> progress = beginScanProgress();
    // Emptied so that coverKind scans every location again instead of skipping those of earlier
    // scans. It is refilled as locations are completed, and is then the yardstick for what may
    // stay in the index.
    covered.clear();
    bool cancelled = false;
    {
        PresetScanContext context(store, presetFileRegistryInstance(), progress.get());
        for (const ObjectRef<Attributes>& kind : askedKinds)
            if (!context.isCancelled()) coverKind(context, *kind);
        cancelled = context.isCancelled();
    }
    // What lies in none of the kinds' locations now (a location given up, a preset of a kind not asked
    // about) goes; after a cancel the locations not reached keep theirs.
    if (!cancelled) {
        (void)store.commit(true);
        // A descriptor stays when at least one covered location contains it. With only "/P/Synth"
        // covered, an entry below "/P/Drums" is removed.
        for (const ObjectRef<PresetDescriptor>& descriptor : queryClass(store, nullptr))
            if (std::none_of(covered.begin(), covered.end(),
                             [&](const Url& location) { return location.contains(descriptor->getUrl()); }))
                (void)store.removeItem(descriptor.get());
    }
    finishScan(store);
    progress.reset(); // ends the indicator before the news
    Message refreshed{MutableCString(PresetScanner::kPresetsRefreshed)};
    channel.signal(refreshed);
}

void PresetScanner::finishScan(PresetDescriptorStore& store) {
    (void)store.commit(true); // a failure is reported by the store; the changes wait for the next commit
    // Taken after the commit, so others waiting for the class keys are held up by the rebuild
    // only, not by writing the store.
    MutexLock guard(index.classKeysLock());
    rebuildClassKeys(store);
}

void PresetScanner::updatePresets(bool quick) {
    TZ_ASSERT_MAIN_THREAD();
    ObjectRef<PresetDescriptorStore> store = retainRef(index.get());
    if (!store) return;
    // In this mode quick makes no difference: the kinds asked about are always synchronised in
    // full.
    if (filling == PresetIndexFilling::kKindWhenAsked) return updateAskedKinds(*store);
    PresetFileRegistry& registry = presetFileRegistryInstance();
    ObjectRef<ScanProgress> progress = beginScanProgress();
    PresetScanContext context(*store, registry, progress.get());

    // The distinct locations of every handler, in registry order.
    std::vector<Url> collected;
    for (std::int32_t at = 0; at < registry.countHandlers(); at++) {
        IPresetHandler* handler = registry.getHandler(at);
        Url location;
        for (std::int32_t number = 0; handler && handler->getLocation(location, nullptr, number); number++)
            if (std::none_of(collected.begin(), collected.end(),
                             [&](const Url& known) { return known.isEqual(location); }))
                collected.push_back(location);
    }

    std::vector<ObjectRef<PresetLocation>> locations;
    std::vector<ObjectRef<PresetLocation>> gone;
    std::vector<ObjectRef<PresetLocation>> changed;
    // The query hands over an iterator that must be released; the deleter does so on every way
    // out.
    std::unique_ptr<Iterator, void (*)(Iterator*)> cursor(store->query(PresetLocation::typeInfo),
                                                          [](Iterator* iterator) {
                                                              if (iterator) iterator->release();
                                                          });
    while (cursor && !cursor->done()) {
        ObjectRef<PresetLocation> record = retainRef(unknown_cast<PresetLocation>(cursor->nextObject()));
        if (!record) continue;
        // Flags left from an earlier scan would misdirect the pass over the locations below.
        record->setFlags(0);
        locations.push_back(record);
        // A location that is equal but differs in its leading slash does not match. Its old record
        // then goes to gone, and the current spelling stays in collected and is added as new.
        const auto match = std::find_if(collected.begin(), collected.end(), [&](const Url& url) {
            return url.isEqual(record->getUrl()) && sameLeadingSlash(url, record->getUrl());
        });
        if (match == collected.end()) {
            gone.push_back(record);
            continue;
        }
        // Read before the erase, which invalidates match.
        const String title = registry.getLocationTitle(*match);
        // What remains in collected after the loop are the locations without a record. A second
        // record of the same location finds no match any more and is treated as gone.
        collected.erase(match);
        // In a location's record the sub folder field holds the location's title, so this compares
        // the old title with the current one.
        if (title == record->getSubFolder()) continue;
        record->setFlags(PresetLocation::kTitleChanged);
        record->setSubFolder(title);
        changed.push_back(record);
    }
    // Ends the query before records are added to and removed from the store it reads.
    cursor.reset();
    for (const Url& url : collected) {
        auto record = makeRef<PresetLocation>();
        record->setUrl(url);
        record->setSubFolder(registry.getLocationTitle(url));
        record->setFlags(PresetLocation::kNew);
        locations.push_back(record);
        if (!store->addItem(record.get())) debugWarning("Preset scan: a location could not be indexed.\n");
    }
    // These records leave the store here but stay in locations, because the pass below still has
    // to remove the descriptors that lie under them.
    for (const ObjectRef<PresetLocation>& record : gone) {
        record->setFlags(PresetLocation::kGone);
        if (!store->removeItem(record.get())) debugWarning("Preset scan: a location could not be removed.\n");
    }
    for (const ObjectRef<PresetLocation>& record : changed)
        if (!store->updateItem(record.get())) debugWarning("Preset scan: a location could not be updated.\n");
    (void)store->commit(true); // a failure is reported by the store; the changes wait for the next commit

    for (const ObjectRef<PresetLocation>& record : locations) {
        if (context.isCancelled()) break;
        const std::uint32_t flags = record->getFlags();
        // Set anew for each record, so that a changed title forces its own location only and not
        // the ones after it.
        context.setForce((flags & PresetLocation::kTitleChanged) != 0);
        // A new location is scanned directly, with no stored tree to compare against; a gone one
        // loses its descriptors without a look at the disk; one with a changed title is
        // synchronised in any case; an unchanged one only when the update is not quick.
        if ((flags & PresetLocation::kNew) != 0) {
            scanNewFolder(context, record->getUrl(), record->getSubFolder());
        } else if ((flags & PresetLocation::kGone) != 0) {
            for (const ObjectRef<PresetDescriptor>& descriptor : queryFolder(*store, record->getUrl()))
                (void)store->removeItem(descriptor.get());
        } else if (!quick || (flags & PresetLocation::kTitleChanged) != 0) {
            synchroniseLocation(context, record->getUrl(), record->getSubFolder());
        }
    }
    if (quick) {
        // The last record above may have left force switched on.
        context.setForce(false);
        for (std::int32_t at = 0; at < registry.countHandlers(); at++) {
            IPresetHandler* handler = registry.getHandler(at);
            // The quick pass left unchanged locations alone; handlers with this flag want theirs
            // synchronised all the same.
            if (!handler || (handler->getFlags() & IPresetHandler::kRescanOnQuickUpdate) == 0) continue;
            Url location;
            for (std::int32_t number = 0; handler->getLocation(location, nullptr, number); number++) {
                // A new location was read from disk a moment ago in the pass above, so it is not
                // scanned twice.
                const bool scanned = std::any_of(
                    locations.begin(), locations.end(), [&](const ObjectRef<PresetLocation>& record) {
                        return (record->getFlags() & PresetLocation::kNew) != 0 &&
                               record->getUrl().isEqual(location);
                    });
                if (!scanned) synchroniseLocation(context, location, String());
            }
        }
    }
    finishScan(*store);
    progress.reset(); // ends the indicator before the news
    Message refreshed{MutableCString(PresetScanner::kPresetsRefreshed)};
    channel.signal(refreshed);
}

namespace {

/** A third argument of "FileMoved" that is given must be true: an integer not 0, or a floating-point
    value whose integer part is not 0. */
bool isTrueArgument(const Variant& value) {
    if (value.isInt()) return value.asInt64() != 0;
    // The cast drops the fraction: 0.5 counts as false, 1.5 and -1.5 as true.
    if (value.isFloat()) return static_cast<std::int64_t>(value.asDouble()) != 0;
    return false;
}

/** Hands every file below folder to visit; links are not followed, so the walk ends on any tree. */
void walkFiles(const Url& folder, std::int32_t depth, const std::function<void(const Url&)>& visit) {
    std::string path;
    // A folder without a file-system path, or one nested too deeply, is passed over silently: the
    // caller does not learn that files were left out.
    if (depth > PresetScanContext::kMaxDepth || !toFilePath(folder, path)) return;
    ObjectRef<IFolderIterator> entries;
    entries.adopt(ZorvGetFileSystem().newIterator(path.c_str(), IFileSystem::kIterateAll));
    FileInfo entry;
    while (entries && entries->next(entry)) {
        if (entry.isLink) continue;
        Url url(folder);
        url.descend(String::fromUTF8(entry.name), entry.isFolder ? IUrl::kFolder : IUrl::kFile);
        if (entry.isFolder)
            walkFiles(url, depth + 1, visit);
        else
            visit(url);
    }
}

} // namespace

void PresetScanner::fileMoved(IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    // Arguments 0 and 1 are the source and the destination. The optional third one can only veto:
    // when it is absent the move counts as done.
    if (message.getArgCount() < 2 || (message.getArgCount() > 2 && !isTrueArgument(message.getArg(2))))
        return;
    ObjectRef<Url> source = retainRef(unknown_cast<Url>(message.getArg(0).asObject()));
    ObjectRef<Url> destination = retainRef(unknown_cast<Url>(message.getArg(1).asObject()));
    ObjectRef<PresetDescriptorStore> store = retainRef(index.get());
    // Only folder moves that end inside a preset location are handled; an argument that is no Url
    // has become null in the casts above and ends here too.
    if (!source || !destination || !store || source->getType() != IUrl::kFolder ||
        !PresetFiles::liesInPresetLocation(*destination, nullptr))
        return;
    PresetFileRegistry& registry = presetFileRegistryInstance();
    // The old presets are found through the index, the new ones by walking the disk. Removal comes
    // first, so the index does not hold both places at once.
    for (const ObjectRef<PresetDescriptor>& descriptor : queryFolder(*store, *source)) {
        IPresetHandler* handler = registry.getHandlerForUrl(descriptor->getUrl());
        // The descriptor is passed along as the preset's meta information. A preset that no
        // handler can open is not announced as removed.
        if (ObjectRef<IPreset> preset =
                handler ? handler->openPreset(descriptor->getUrl(), descriptor.get()) : ObjectRef<IPreset>())
            files.presetRemoved(descriptor->getUrl(), *preset);
    }
    walkFiles(*destination, 0, [this](const Url& file) {
        // Files that do not open as a preset are skipped, so other files in the moved folder do no
        // harm.
        if (ObjectRef<IPreset> preset = files.openPreset(file)) files.presetCreated(file, *preset);
    });
}

} // namespace tz

/*
 * Turns requests about presets into conditions for the descriptor store and reads the answers
 * through forEachDescriptor or as plain rows. Where a pattern is used, the engine's answer is only
 * a first selection, which findDescriptor, queryFolder and searchPresets check again in code. The
 * functions that add, refresh or remove a single preset force their commit and so do not wait for
 * a full batch as the folder scan does. rebuildClassKeys fills the key list that the store shares
 * under its lock.
 */
#include "library/presets/index/PresetQueries.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/data/Condition.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/url/FileType.h"
#include "library/presets/model/Preset.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/plugins/PlugInManager.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace tz {

namespace {

constexpr const char* kAltClassID = "Class:AltClassID";

// Whether the key was there is not passed on: callers take empty text as "not given".
String queryMetaText(IAttributes& metaInfo, const char* key) {
    String text;
    Attributes::readString(metaInfo, text, key);
    return text;
}

// The create functions hand over a reference through their out parameter. Adopting takes that one
// over; retaining it would leave one too many.
ObjectRef<Condition> adopt(Condition* condition) { return adoptRef(condition); }

ObjectRef<Condition> equals(const char* name, const String& value) {
    Condition* out = nullptr;
    Condition::createPropertyEquals(&out, name, Variant(value));
    return adopt(out);
}

ObjectRef<Condition> matches(const char* name, const String& pattern) {
    Condition* out = nullptr;
    Condition::createPropertyMatches(&out, name, pattern);
    return adopt(out);
}

// Callers pass conditions out of temporaries that end with the calling expression, so this relies
// on the new condition holding its own references to both sides.
ObjectRef<Condition> both(Condition* first, Condition* second) {
    Condition* out = nullptr;
    Condition::createAnd(&out, first, second);
    return adopt(out);
}

ObjectRef<Condition> either(Condition* first, Condition* second) {
    Condition* out = nullptr;
    Condition::createOr(&out, first, second);
    return adopt(out);
}

/** Walks the descriptors that meet condition; each is handed on held. */
template <class Visit>
void forEachDescriptor(PresetDescriptorStore& store, Condition* condition, Visit&& visit) {
    // The deleter releases the cursor on every way out, also when visit ends the walk early.
    std::unique_ptr<Iterator, void (*)(Iterator*)> cursor(store.query(PresetDescriptor::typeInfo, condition),
                                                          [](Iterator* iterator) {
                                                              if (iterator) iterator->release();
                                                          });
    // A query that gives no cursor looks to the caller like one without answers.
    if (!cursor) return;
    // The store's walk answers null only once it ended: asking done() before each step would take its
    // locks twice a record.
    while (Object* item = cursor->next()) {
        auto* descriptor =
            item->canCast(PresetDescriptor::typeInfo) ? static_cast<PresetDescriptor*>(item) : nullptr;
        if (!descriptor) continue;
        // The extra reference lets visit keep the descriptor after the cursor has moved on or is
        // gone. A false answer from visit ends the walk.
        if (!visit(retainRef(descriptor))) return;
    }
}

// Keeps the order of first appearance and compares exactly. Each call passes over the whole list,
// so the cost grows with the number of distinct values and not with the rows alone.
void appendOnce(std::vector<String>& list, const String& value) {
    for (const String& known : list)
        if (known == value) return;
    list.push_back(value);
}

String urlText(const Url& url) {
    String text;
    // The parameters belong to the text here, so two locations that differ only in them are not
    // the same preset.
    url.getUrl(text, true);
    return text;
}

// ---- the engine's pattern rule, with "%" only where this code puts it
// --------------------------------------

char16_t foldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

/** Index of piece in text at or after from, letters compared as the engine does (ASCII without case);
    -1 when absent. */
std::int32_t findFolded(const String& text, const std::u16string& piece, std::int32_t from) {
    const std::int32_t length = text.length();
    const auto size = static_cast<std::int32_t>(piece.size());
    const char16_t* chars = text.getCharacters();
    // The bound keeps a piece longer than the rest from reading past the end. An empty piece
    // matches at once at from, so a leading, trailing or doubled "*" demands nothing.
    for (std::int32_t start = from; start + size <= length; start++) {
        std::int32_t index = 0;
        while (index < size && foldAscii(chars[start + index]) == foldAscii(piece[index]))
            index++;
        if (index == size) return start;
    }
    return -1;
}

/** Whether text matches the pieces, each followed by any run: at the start when anchored, else anywhere. */
bool matchesPieces(const String& text, const std::vector<std::u16string>& pieces, bool anchored) {
    // Taking the leftmost place for each piece leaves the most text for the next, so no other
    // place has to be tried. Pieces "pad" and "warm" match "Pad very warm" at 0 and 9; in "Warm
    // Pad" the search for "warm" starts at 8 and fails. An empty list matches any text.
    std::int32_t position = 0;
    for (std::size_t index = 0; index < pieces.size(); index++) {
        const std::int32_t found = findFolded(text, pieces[index], position);
        // Only the first piece is bound to the start. As findFolded gives the leftmost place, a
        // result other than 0 proves that the text does not begin with it.
        if (found < 0 || (anchored && index == 0 && found != 0)) return false;
        position = found + static_cast<std::int32_t>(pieces[index].size());
    }
    return true;
}

// One search term in two forms that must agree: the pattern given to the engine, and the pieces by
// which its answers are checked in memory.
struct TermPattern {
    std::vector<std::u16string> pieces;   // the term split at "*"
    std::vector<std::u16string> inFolder; // the same with "/" before the first piece
    String pattern;                       // P: each piece followed by "%"

    // These five tests mirror the five conditions that searchPresets builds for each term, and
    // have to change together with them. The last two bind the term to the start of a folder name:
    // "Pads" finds "Pads/Soft" and "Synth/Pads" but not "BigPads".
    bool matches(const PresetDescriptor& descriptor) const {
        return matchesPieces(descriptor.getTitle(), pieces, false) ||
               matchesPieces(descriptor.getVendor(), pieces, false) ||
               matchesPieces(descriptor.getCreator(), pieces, false) ||
               matchesPieces(descriptor.getSubFolder(), pieces, true) ||
               matchesPieces(descriptor.getSubFolder(), inFolder, false);
    }
};

TermPattern makePattern(const String& term) {
    TermPattern result;
    const std::u16string text(term.getCharacters(), static_cast<std::size_t>(term.length()));
    // An empty term accepts every descriptor: without pieces the title test already succeeds, and
    // searchPresets turns the empty pattern into "%".
    if (text.empty()) {
        result.inFolder = {std::u16string(u"/")};
        return result;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t star = text.find(u'*', start);
        // "pad*warm" gives the pieces "pad" and "warm" and below the pattern "pad%warm%". A star
        // at the end adds an empty piece, so "pad*" becomes "pad%%", which means the same as
        // "pad%".
        result.pieces.push_back(
            text.substr(start, star == std::u16string::npos ? std::u16string::npos : star - start));
        if (star == std::u16string::npos) break;
        start = star + 1;
    }
    for (const std::u16string& piece : result.pieces) {
        result.pattern.appendCharacters(piece.data(), static_cast<std::int32_t>(piece.size()));
        result.pattern.append(String("%"));
    }
    result.inFolder = result.pieces;
    // front() is valid because the loop above adds at least one piece before it can end.
    result.inFolder.front() = std::u16string(u"/") + result.inFolder.front();
    return result;
}

} // namespace

PresetDescriptorStore::PresetDescriptorStore(const Url& location) : DataStore(location) {
    // Sets how many changes gather before an unforced commit writes, which the folder scan counts
    // on when it commits after each folder.
    setBatchSize(kIndexBatchSize);
    completePresetIndexRecords();
    // Gives the store a way to make an empty record, into which it can then load a stored row.
    registerRecordClass(PresetDescriptor::typeInfo,
                        [] { return static_cast<Object*>(new PresetDescriptor); });
    registerRecordClass(PresetLocation::typeInfo, [] { return static_cast<Object*>(new PresetLocation); });
    // A kind's query reads its own rows rather than every preset's.
    addIndex(PresetDescriptor::typeInfo, "classID");
    addIndex(PresetDescriptor::typeInfo, "category");
}

// Prefers the class ID and falls back to the category, in the same order as rebuildClassKeys, so
// that a key made here can be compared with those listed there.
String presetClassKey(IAttributes& metaInfo) {
    String key = queryMetaText(metaInfo, MetaInfo::kClassID);
    return key.isEmpty() ? queryMetaText(metaInfo, MetaInfo::kClassCategory) : key;
}

ObjectRef<Condition> makeClassCondition(IAttributes& metaInfo) {
    const String classID = queryMetaText(metaInfo, MetaInfo::kClassID);
    if (classID.isEmpty()) return equals("category", queryMetaText(metaInfo, MetaInfo::kClassCategory));
    const String alternative = queryMetaText(metaInfo, kAltClassID);
    ObjectRef<Condition> byID = equals("classID", classID);
    // The alternative counts only beside a class ID; with it, presets stored under either of the
    // two IDs belong to the class.
    if (alternative.isEmpty()) return byID;
    ObjectRef<Condition> byAlternative = equals("classID", alternative);
    return either(byID.get(), byAlternative.get());
}

std::vector<ObjectRef<PresetDescriptor>> queryClass(PresetDescriptorStore& store, IAttributes* metaInfo) {
    ObjectRef<Condition> condition;
    // Without meta information the condition stays null, and the query then covers every
    // descriptor.
    if (metaInfo) condition = makeClassCondition(*metaInfo);
    std::vector<ObjectRef<PresetDescriptor>> result;
    forEachDescriptor(store, condition.get(), [&result](ObjectRef<PresetDescriptor> descriptor) {
        result.push_back(std::move(descriptor));
        return true;
    });
    return result;
}

bool walkClassRows(PresetDescriptorStore& store, IAttributes* metaInfo,
                   const std::function<bool(const IDataRecordReader&)>& visit) {
    // Names the properties that visit can read from a row, made once and shared by later calls. A
    // property added to the descriptor has to be named here as well before a visitor can use it.
    static const std::vector<std::string> every = {"url",      "title",     "useCount",  "lastUsed",
                                                   "modified", "category",  "classID",   "vendor",
                                                   "creator",  "generator", "subFolder", "data"};
    ObjectRef<Condition> condition;
    if (metaInfo) condition = makeClassCondition(*metaInfo);
    // The visitor gets the record reader itself, so no descriptor object is made for a row.
    return store.queryProperties(PresetDescriptor::typeInfo, condition.get(), every, visit);
}

ObjectRef<PresetDescriptor> findDescriptorByText(PresetDescriptorStore& store, const String& text,
                                                 Condition* condition) {
    // An equality and not a pattern, so a "%" in the text is no wildcard and the first answer can
    // be taken without a second check.
    ObjectRef<Condition> wanted = equals("url", text);
    if (condition) wanted = both(wanted.get(), condition);
    ObjectRef<PresetDescriptor> found;
    forEachDescriptor(store, wanted.get(), [&](ObjectRef<PresetDescriptor> descriptor) {
        found = std::move(descriptor);
        return false;
    });
    return found;
}

// Adds to out without clearing it, so the results of several stores or classes can be gathered in
// one list without repeats.
void collectSubFolders(PresetDescriptorStore& store, std::vector<String>& out, IAttributes* metaInfo) {
    ObjectRef<Condition> condition;
    if (metaInfo) condition = makeClassCondition(*metaInfo);
    forEachDescriptor(store, condition.get(), [&out](ObjectRef<PresetDescriptor> descriptor) {
        appendOnce(out, descriptor->getSubFolder());
        return true;
    });
}

void rebuildClassKeys(PresetDescriptorStore& store) {
    std::vector<String> keys;
    // One walk reading only the two values: the index may hold many thousands of descriptors, most often
    // of one side, which its class ID index would visit one by one. A class ID that is empty text lists
    // the category; any other (none included) lists the ID.
    std::vector<String> classIDs;
    std::vector<String> categories;
    (void)store.queryProperties(PresetDescriptor::typeInfo, nullptr, {"classID", "category"},
                                [&](const IDataRecordReader& record) {
                                    const Variant classID = record.getValue("classID");
                                    if (classID.isString() && classID.asString().isEmpty())
                                        appendOnce(categories, record.getText("category"));
                                    else
                                        appendOnce(classIDs, record.getText("classID"));
                                    return true;
                                });
    // A copy, because the loop below adds to keys while it goes through classIDs.
    keys = classIDs;
    for (const String& text : classIDs) {
        UID uid;
        // Text that is no UID stays in the list as it is; there is no class to ask the plug-in
        // manager about.
        if (!uid.fromCString(text.toUTF8().c_str())) continue;
        PlugInClassDescription description;
        if (!ZorvGetPlugInManager().getClassDescription(uid, description)) continue;
        String current;
        description.classID.toString(current);
        // The manager may describe the class under another ID than the one stored. Both are then
        // listed; when they are equal, appendOnce drops the second.
        appendOnce(keys, current);
    }
    for (const String& category : categories)
        appendOnce(keys, category);
    // The lock covers the swap alone, not the query or the calls to the plug-in manager. The old
    // list ends up in keys, which is declared before guard and so is freed only after the lock is
    // let go.
    MutexLock guard(store.classKeysLock());
    store.getClassKeys().swap(keys);
}

namespace {

/** The file's time as the file system gives it; 1900-01-01 00:00:00 when it gives none. */
DateTime fileTimeOf(const Url& url) {
    FileInfo info;
    std::string path;
    if (toFilePath(url, path) && !ZorvGetFileSystem().getFileInfo(path.c_str(), info)) info = FileInfo();
    return info.modified;
}

} // namespace

// Does not look for an existing descriptor of the same location; indexWrittenPreset does so first
// and comes here only when there is none.
bool addPresetToStore(PresetDescriptorStore& store, const Url& url, IPreset& preset) {
    auto descriptor = makeRef<PresetDescriptor>();
    const bool described = assignFromPreset(*descriptor, preset, url, fileTimeOf(url));
    (void)described; // a kind that writes no description is indexed without data
    // When the store refuses the item, no commit is forced.
    if (!store.addItem(descriptor.get())) return false;
    return store.commit(true);
}

bool indexWrittenPreset(PresetDescriptorStore& store, const Url& url, IPreset& preset) {
    ObjectRef<PresetDescriptor> found = findDescriptor(store, url);
    if (!found) return addPresetToStore(store, url, preset);
    const DateTime time = fileTimeOf(url);
    // An equal time means that the index already describes this state of the file, so nothing is
    // written and the call still succeeds.
    if (found->getModified() == encodeModifiedTime(time)) return true;
    (void)assignFromPreset(*found, preset, url, time); // a kind that writes no description keeps none
    return store.updateItem(found.get()) && store.commit(true);
}

bool removePresetFromStore(PresetDescriptorStore& store, const Url& url) {
    ObjectRef<PresetDescriptor> found = findDescriptor(store, url);
    // A preset that was never indexed counts as removed. Only the descriptor goes; the file is
    // left alone.
    return !found || (store.removeItem(found.get()) && store.commit(true));
}

bool presetTitleExists(PresetDescriptorStore& store, IAttributes* metaInfo, const String& name,
                       const FileType* fileType) {
    ObjectRef<Condition> condition = equals("title", name);
    if (metaInfo) {
        condition = both(condition.get(), makeClassCondition(*metaInfo).get());
        // With meta information a title is taken only within the same class and sub folder, so
        // "Warm" may exist once in "Pads" and once in "Keys". Without it the whole store is
        // searched.
        condition =
            both(condition.get(), equals("subFolder", queryMetaText(*metaInfo, MetaInfo::kSubFolder)).get());
    }
    bool found = false;
    forEachDescriptor(store, condition.get(), [&](ObjectRef<PresetDescriptor> descriptor) {
        // Without a file type the first answer is enough. With one, the walk goes on past presets
        // of the same title whose extension differs.
        found = !fileType || descriptor->getUrl().getFileType().getExtension().compare(
                                 fileType->getExtension(), IString::kIgnoreCase) == 0;
        return !found;
    });
    return found;
}

ObjectRef<PresetDescriptor> findDescriptor(PresetDescriptorStore& store, const Url& url) {
    // The engine compares without regard to case and reads "%" as a wildcard: its answers are checked.
    const String text = urlText(url);
    const bool caseSensitive = url.isCaseSensitive();
    ObjectRef<Condition> condition = matches("url", text);
    ObjectRef<PresetDescriptor> found;
    forEachDescriptor(store, condition.get(), [&](ObjectRef<PresetDescriptor> descriptor) {
        const String candidate = urlText(descriptor->getUrl());
        // Equal length and a matching start together mean equal text under the location's case
        // rule. The pattern ".../50%.x" also brings ".../505.x", which has the same length and
        // fails at the "%".
        if (candidate.length() != text.length() || !candidate.startsWith(text, caseSensitive)) return true;
        found = descriptor;
        return false;
    });
    return found;
}

namespace {

/** The first count characters of a and b are the same code units. */
bool sameUnits(const String& a, const String& b, std::int32_t count) {
    // Two empty texts are equal without a call to memcmp, which must not be given null pointers
    // even for a size of 0.
    return count == 0 || std::memcmp(a.getCharacters(), b.getCharacters(),
                                     static_cast<std::size_t>(count) * sizeof(char16_t)) == 0;
}

bool sameText(const String& a, const String& b, bool caseSensitive) {
    if (a.length() != b.length()) return false;
    // The lengths are known to be equal here, so the prefix test amounts to a full comparison.
    return caseSensitive ? sameUnits(a, b, a.length()) : a.startsWith(b, false);
}

bool beginsWith(const String& text, const String& prefix, bool caseSensitive) {
    if (!caseSensitive) return text.startsWith(prefix, false);
    // The length test comes first because sameUnits reads prefix.length() units from both texts.
    return prefix.length() <= text.length() && sameUnits(text, prefix, prefix.length());
}

/** Whether a location's text (parameters included) starts with a folder's text. Most answers of a folder
    query have the folder's protocol and host and a path below the folder's path: those are told from the
    parts without making the text; any other location is compared by its whole text. */
class FolderPrefix {
public:
    explicit FolderPrefix(const Url& folder)
        : text(urlText(folder)), caseSensitive(folder.isCaseSensitive()), protocol(folder.getProtocol()),
          host(folder.getHostName()), path(folder.getPath()) {
        // Only the copy in path gets the slash, so that "Lib/Pad" does not take in "Lib/Pads". If
        // the folder's own text lacks it, joined differs from text and the parts are not used.
        if (!path.isEmpty() && !path.endsWith(String("/"))) path.append(String("/"));
        String joined(protocol);
        joined.append(String("://")).append(host).append(String("/")).append(path);
        // The parts stand for the text only when they make it up exactly.
        byParts = joined == text;
    }

    const String& getText() const { return text; }

    bool contains(const Url& url) const {
        // Only a yes is final here. A no still goes on to the comparison of the whole text, which
        // costs building that text for the location.
        if (byParts && sameText(url.getProtocol(), protocol, caseSensitive) &&
            sameText(url.getHostName(), host, caseSensitive) &&
            beginsWith(url.getPath(), path, caseSensitive))
            return true;
        return urlText(url).startsWith(text, caseSensitive);
    }

private:
    String text;
    bool caseSensitive;
    String protocol;
    String host;
    String path;
    bool byParts = false;
};

} // namespace

// Answers with the descriptors at any depth below the folder, in the order the store gives them;
// buildStoreTree does its own sorting.
std::vector<ObjectRef<PresetDescriptor>> queryFolder(PresetDescriptorStore& store, const Url& folder) {
    const FolderPrefix prefix(folder);
    String pattern = prefix.getText();
    pattern.append(String("%"));
    ObjectRef<Condition> condition = matches("url", pattern);
    std::vector<ObjectRef<PresetDescriptor>> result;
    forEachDescriptor(store, condition.get(), [&](ObjectRef<PresetDescriptor> descriptor) {
        // ".../Pads/" must not answer ".../pads/", nor a folder named with "%" other folders.
        if (prefix.contains(descriptor->getUrl())) result.push_back(descriptor);
        return true;
    });
    return result;
}

std::int32_t searchPresets(PresetDescriptorStore& store, const PresetSearch& search,
                           const std::function<void(const Url&)>& sink,
                           const std::function<bool()>& cancelled) {
    std::vector<String> terms;
    // A search without a term list uses the whole text as its one term, even when it is empty.
    // Empty entries of a given list are dropped.
    if (search.terms.empty())
        terms.push_back(search.wholeText);
    else
        for (const String& term : search.terms)
            if (!term.isEmpty()) terms.push_back(term);

    const bool allTerms = (search.options & kSearchAllTerms) != 0;
    std::vector<TermPattern> patterns;
    ObjectRef<Condition> combined;
    for (const String& term : terms) {
        TermPattern pattern = makePattern(term);
        // For "pad*warm" the title, vendor and creator are matched with "%pad%warm%", the sub
        // folder with "pad%warm%" and "%/pad%warm%".
        String anywhere("%");
        anywhere.append(pattern.pattern);
        String inFolder("%/");
        inFolder.append(pattern.pattern);
        ObjectRef<Condition> condition = matches("title", anywhere);
        condition = either(condition.get(), matches("vendor", anywhere).get());
        condition = either(condition.get(), matches("creator", anywhere).get());
        condition = either(condition.get(), matches("subFolder", pattern.pattern).get());
        condition = either(condition.get(), matches("subFolder", inFolder).get());
        // The first term stands alone; each later one narrows the condition when all terms are
        // wanted and widens it otherwise.
        combined = !combined ? condition
                             : (allTerms ? both(combined.get(), condition.get())
                                         : either(combined.get(), condition.get()));
        patterns.push_back(std::move(pattern));
    }
    // Reached with a list of nothing but empty terms: the search ends with 0 and no results,
    // before the class is even looked at.
    if (!combined) return 0;

    const char* property = nullptr;
    String classValue;
    // When startInfo has both keys the class decides and the category is not read.
    if (search.startInfo && search.startInfo->contains("class")) {
        property = "classID";
        Attributes::readString(*search.startInfo, classValue, "class");
    } else if (search.startInfo && search.startInfo->contains("category")) {
        property = "category";
        Attributes::readString(*search.startInfo, classValue, "category");
    } else {
        // A search without a class or category is turned down rather than run over every kind of
        // preset.
        return kSearchNoClass;
    }
    ObjectRef<Condition> restricted = both(combined.get(), equals(property, classValue).get());

    std::int32_t result = 0;
    forEachDescriptor(store, restricted.get(), [&](ObjectRef<PresetDescriptor> descriptor) {
        // A "%" typed by the user is a wildcard to the engine but a plain character here.
        bool accepted = allTerms;
        // accepted starts as the neutral value: true for all terms, false for one of them. With
        // the hits yes and no it goes true, true, false in the first case and false, true, true in
        // the second.
        for (const TermPattern& pattern : patterns) {
            const bool hit = pattern.matches(*descriptor);
            accepted = allTerms ? (accepted && hit) : (accepted || hit);
        }
        if (!accepted) return true;
        // Asked only for accepted descriptors, just before each is handed out. What sink already
        // received is not taken back when the search ends with kSearchCancelled.
        if (cancelled && cancelled()) {
            result = kSearchCancelled;
            return false;
        }
        // sink gets a URL of its own and not the one inside the descriptor.
        sink(Url(descriptor->getUrl()));
        return true;
    });
    return result;
}

} // namespace tz

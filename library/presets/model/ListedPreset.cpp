/*
 * Keeps a large preset listing in shared tables and gives each row a small ListedPreset that opens
 * its full preset on demand. One thread calls add for each file and then finish; after that the
 * tables are only read, without a lock. A ListedPreset holds a reference to its listing and a row
 * number, from which its location, sub folder and file type are looked up. Calls that need the
 * full preset go through open, which fills a map guarded by the lock, and the preset's destructor
 * takes its entry out again.
 */
#include "library/presets/model/ListedPreset.h"

#include "foundation/storage/url/Url.h"
#include "library/presets/model/PresetFile.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace tz {

namespace {

std::u16string_view unitsOf(const String& text) {
    return {text.getCharacters(), static_cast<std::size_t>(text.length())};
}

} // namespace

// ---- PresetListing ---------------------------------------------------------------------------------------

PresetListing::~PresetListing() = default;

// A text equal to the last entry is answered without hashing, which pays when files come folder by
// folder. The keys of known are views into the strings of list, so no entry of list may be changed
// or removed while known is in use.
std::uint32_t PresetListing::intern(std::vector<String>& list,
                                    std::unordered_map<std::u16string_view, std::uint32_t>& known,
                                    std::u16string_view text) {
    if (!list.empty() && unitsOf(list.back()) == text) return static_cast<std::uint32_t>(list.size() - 1);
    if (const auto found = known.find(text); found != known.end()) return found->second;
    // text may point into the caller's location, so the list gets its own copy and the key is made
    // from that copy, not from text.
    String copy;
    copy.appendCharacters(text.data(), static_cast<std::int32_t>(text.size()));
    list.push_back(copy);
    const auto index = static_cast<std::uint32_t>(list.size() - 1);
    // The view is of the text's own characters, which stay where they are when the list grows.
    known.emplace(unitsOf(list.back()), index);
    return index;
}

ObjectRef<ListedPreset> PresetListing::add(const String& location, std::int32_t fileNameStart,
                                           const String& name, const String& subFolder,
                                           const FileType& type) {
    const std::u16string_view units = unitsOf(location);
    const auto split = static_cast<std::size_t>(fileNameStart);
    const std::uint32_t folder = intern(folders, knownFolders, units.substr(0, split));
    const std::uint32_t sub = intern(subFolders, knownSubFolders, unitsOf(subFolder));
    // Two types count as one when extension and MIME type agree; the first one listed then stands
    // for the later ones.
    std::size_t typeIndex = 0;
    while (typeIndex < types.size() && !(types[typeIndex].getExtension() == type.getExtension() &&
                                         types[typeIndex].getMimeType() == type.getMimeType()))
        typeIndex++;
    if (typeIndex == types.size()) types.push_back(type);
    const std::size_t at = fileNames.size();
    // File names are mostly ASCII, narrowed in place; any other goes through the text's own encoder. The
    // extension of the row's type is left out and put back when the location is asked for.
    std::u16string_view fileName = units.substr(split);
    const std::u16string_view extension = unitsOf(types[typeIndex].getExtension());
    // With extension "abc", "Pad.abc" has 7 units, more than 3 + 1, ends in "abc" and has its dot
    // at index 3, so "Pad" is kept. A bare ".abc" stays whole, and so does "Pad.ABC": the
    // comparison is exact, so that the location comes back unchanged.
    const bool typed = !extension.empty() && fileName.size() > extension.size() + 1 &&
                       fileName.substr(fileName.size() - extension.size()) == extension &&
                       fileName[fileName.size() - extension.size() - 1] == u'.';
    if (typed) fileName.remove_suffix(extension.size() + 1);
    bool encoded = true;
    // A zero unit fails this test as well and goes to the encoder. An empty name passes and adds
    // no bytes.
    if (std::all_of(fileName.begin(), fileName.end(),
                    [](char16_t unit) { return unit != 0 && unit < 0x80; })) {
        fileNames.append(fileName.begin(), fileName.end());
    } else {
        const std::string bytes =
            location.subString(fileNameStart, static_cast<std::int32_t>(fileName.size())).toUTF8();
        // An empty name took the branch above, so no bytes here means that the text did not
        // encode.
        encoded = !bytes.empty();
        fileNames += bytes;
    }
    const std::size_t length = fileNames.size() - at;
    // The limits are tested after appending, on the UTF-8 length without a dropped extension: at
    // most 65,535 bytes. rows.size() is the index the new row would get, and it has to fit the
    // preset's flag bits.
    if (!encoded || fileNames.size() > std::numeric_limits<std::uint32_t>::max() ||
        length > std::numeric_limits<std::uint16_t>::max() || typeIndex > kTypeIndexBits ||
        rows.size() > ListedPreset::kMaxRow) {
        // A name ends where the next row's begins, so bytes left here would become the tail of the
        // row before. Folder, sub folder and type entries made above stay; later rows can still
        // use them.
        fileNames.resize(at);
        return {};
    }
    // The top bit marks a dropped extension: type index 2 gives 0x8002 with the mark and 0x0002
    // without it.
    const Place place{folder, sub, static_cast<std::uint16_t>(typeIndex | (typed ? kTypedName : 0))};
    std::uint32_t placeIndex = 0;
    if (!places.empty() && places.back() == place) {
        placeIndex = static_cast<std::uint32_t>(places.size() - 1);
    } else {
        // try_emplace finds an equal place or enters this one under the index it is about to get
        // in places, so the push must follow at once to keep the two in step.
        const auto [known, added] = knownPlaces.try_emplace(place, static_cast<std::uint32_t>(places.size()));
        if (added) places.push_back(place);
        placeIndex = known->second;
    }
    const auto row = static_cast<std::uint32_t>(rows.size());
    rows.push_back({placeIndex, static_cast<std::uint32_t>(at)});
    return adoptRef(new ListedPreset(*this, name, row));
}

// The lookup maps serve only the filling. Swapping each with an empty one gives up its storage
// too, which clearing need not do.
void PresetListing::finish() {
    folders.shrink_to_fit();
    types.shrink_to_fit();
    subFolders.shrink_to_fit();
    fileNames.shrink_to_fit();
    places.shrink_to_fit();
    rows.shrink_to_fit();
    decltype(knownFolders)().swap(knownFolders);
    decltype(knownPlaces)().swap(knownPlaces);
    decltype(knownSubFolders)().swap(knownSubFolders);
}

const PresetListing::Place& PresetListing::placeOf(const ListedPreset& preset) const {
    return places[rows[preset.row()].place];
}

String PresetListing::locationText(const ListedPreset& preset) const {
    const std::uint32_t row = preset.row();
    const Place& place = places[rows[row].place];
    const std::size_t fileAt = rows[row].fileAt;
    // The last row has no successor and runs to the end of the names. With "PadLead" and rows at 0
    // and 3, row 0 is bytes 0 to 2 and row 1 is bytes 3 to 6.
    const std::size_t fileEnd = row + 1 < rows.size() ? rows[row + 1].fileAt : fileNames.size();
    String text(folders[place.folder]);
    text.append(String::fromUTF8(std::string_view(fileNames).substr(fileAt, fileEnd - fileAt)));
    if (place.type & kTypedName) {
        text.append(String("."));
        text.append(fileTypeOf(preset).getExtension());
    }
    return text;
}

const String& PresetListing::subFolderOf(const ListedPreset& preset) const {
    return subFolders[placeOf(preset).subFolder];
}

const FileType& PresetListing::fileTypeOf(const ListedPreset& preset) const {
    return types[placeOf(preset).type & kTypeIndexBits];
}

// The lock is held across openRow, so a second thread asking for the same row waits and then gets
// the first one's preset. Other rows wait as well while one opens.
ObjectRef<IPreset> PresetListing::open(const ListedPreset& preset) {
    MutexLock guard(lock);
    if (const auto found = opened.find(&preset); found != opened.end()) return found->second;
    const String text = locationText(preset);
    Url location;
    location.setUrl(text, IUrl::kDetect);
    ObjectRef<IPreset> full = openRow(preset, text, location);
    // A failed opening is not remembered, so the next call tries again.
    if (full) {
        opened.emplace(&preset, full);
        anyOpened.store(true);
    }
    return full;
}

ObjectRef<IPreset> PresetListing::findOpened(const ListedPreset& preset) const {
    // The flag is set after the first entry is made and does not go back to false, so it spares
    // the lock only until something has been opened.
    if (!anyOpened.load()) return {};
    MutexLock guard(lock);
    const auto found = opened.find(&preset);
    return found != opened.end() ? found->second : ObjectRef<IPreset>();
}

void PresetListing::forget(const ListedPreset& preset) {
    if (!anyOpened.load()) return;
    // Declared before the guard, so it is destroyed after it: locals go in reverse order.
    ObjectRef<IPreset> full; // released outside the lock
    MutexLock guard(lock);
    if (const auto found = opened.find(&preset); found != opened.end()) {
        full = std::move(found->second);
        opened.erase(found);
    }
}

// ---- ListedPreset ----------------------------------------------------------------------------------------

DEFINE_CLASS_ABSTRACT(ListedPreset, Preset, "ListedPreset");

ListedPreset::ListedPreset(PresetListing& listing, const String& name, std::uint32_t row)
    : Preset(0, name), listing(retainRef(&listing)) {
    // row() reads this number back, and every lookup in the listing starts from it.
    claimFlagBits(row);
}

// The copy claims the same row, but the opened presets are keyed by address, so it starts with
// none of its own.
ListedPreset::ListedPreset(const ListedPreset& other) : Preset(other), listing(other.listing) {
    claimFlagBits(other.row());
}

// The entry must go with the preset: a later ListedPreset at the same address would otherwise be
// given this one's full preset. The listing member still holds its reference while this body runs.
ListedPreset::~ListedPreset() { listing->forget(*this); }

Object* ListedPreset::clone() const { return new ListedPreset(*this); }

ObjectRef<IPreset> ListedPreset::getFullPreset() const { return listing->open(*this); }

bool ListedPreset::isReadOnly() {
    Url location;
    (void)getUrl(location);
    return PresetFile::isReadOnlyLocation(location);
}

IAttributes* ListedPreset::getMetaInfo() {
    ObjectRef<IPreset> full = getFullPreset();
    if (!full) return nullptr;
    // The listing keeps the full preset while this one lives.
    IAttributes* info = full->getMetaInfo();
    name = full->getPresetName(); // reading the package may name it anew
    return info;
}

bool ListedPreset::getUrl(Url& out) const {
    out.setUrl(listing->locationText(*this), IUrl::kDetect);
    return !out.isEmpty();
}

bool ListedPreset::store(IUnknown* object) {
    ObjectRef<IPreset> full = getFullPreset();
    return full && full->store(object);
}

bool ListedPreset::restore(IUnknown* object) {
    ObjectRef<IPreset> full = getFullPreset();
    if (!full) return false;
    const bool restored = full->restore(object);
    // The name is taken over whether or not the restoring succeeded.
    name = full->getPresetName();
    return restored;
}

bool ListedPreset::saveDescription(IPresetDescriptorData& data) {
    ObjectRef<IPreset> full = getFullPreset();
    return full && full->saveDescription(data);
}

bool ListedPreset::loadDescription(IPresetDescriptorData& data) {
    ObjectRef<IPreset> full = getFullPreset();
    // On failure the listed name stays as it was.
    if (!full || !full->loadDescription(data)) return false;
    name = full->getPresetName();
    return true;
}

String ListedPreset::getSubFolder() const {
    // Uses findOpened rather than open, so asking many rows for their sub folder opens none of
    // them.
    if (ObjectRef<IPreset> full = listing->findOpened(*this)) return getPresetSubFolder(*full);
    return listing->subFolderOf(*this);
}

} // namespace tz

// ListedPreset: a preset of a listing as compact as a listing of many thousands needs (its name, where its
// file is and its sub folder), which opens its full preset, description and all, only when a caller asks
// for more; PresetListing: what the presets of one listing share.
#pragma once

#include "foundation/objects/core/String.h"
#include "foundation/storage/url/FileType.h"
#include "library/presets/model/Preset.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/ThreadAnnotations.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tz {

class ListedPreset;

/** The rows of one listing: each folder part of a location once (the text up to and including its last
    "/"), the file names one after another, each sub folder once, and for each row where its file name
    begins and which folder, sub folder and file type it has; and the full presets opened so far. The
    listing is filled by one thread before its presets are handed on; opening may then run on any thread.
*/
class PresetListing : public Object {
public:
    PresetListing() = default;
    PresetListing(const PresetListing&) = delete;
    PresetListing& operator=(const PresetListing&) = delete;
    ~PresetListing() override;

    /** A preset of the listing for a location text of the form folder + file name (the file name has no
        "/"), named name, with its sub folder and the location's file type; null for a file name over 64 kB,
        one that is no text, a listing of more than 32,767 file types or of more than 268,435,455 rows.
    */
    ObjectRef<ListedPreset> add(const String& location, std::int32_t fileNameStart, const String& name,
                                const String& subFolder, const FileType& type);

    /** Gives back the room the filling left over; nothing is added after. */
    void finish();

    /** The location text of preset (its folder part and its file name). */
    String locationText(const ListedPreset& preset) const;
    const String& subFolderOf(const ListedPreset& preset) const;
    const FileType& fileTypeOf(const ListedPreset& preset) const;

    /** The full preset of a row, opened once and kept while the listed preset lives; null when it does not
        open. */
    ObjectRef<IPreset> open(const ListedPreset& preset);
    /** The full preset opened for preset, or null. */
    ObjectRef<IPreset> findOpened(const ListedPreset& preset) const;
    /** Forgets what was opened for preset. */
    void forget(const ListedPreset& preset);

protected:
    /** Opens the full preset of the listed preset, whose location text is text; null when it does not
        open. Called under the listing's lock. */
    virtual ObjectRef<IPreset> openRow(const ListedPreset& preset, const String& text,
                                       const Url& location) = 0;

private:
    // A row's type word: the index of its file type, and the mark of a file name kept without the type's
    // extension.
    static constexpr std::uint16_t kTypeIndexBits = 0x7FFF;
    static constexpr std::uint16_t kTypedName = 0x8000;

    // What the rows of one folder share: the folder part, the sub folder and the type word.
    struct Place {
        std::uint32_t folder;
        std::uint32_t subFolder;
        std::uint16_t type;
        auto operator<=>(const Place&) const = default;
    };
    // A row's file name runs up to the next row's.
    struct Row {
        std::uint32_t place;
        std::uint32_t fileAt;
    };
    const Place& placeOf(const ListedPreset& preset) const;

    /** Index of text in list, added when new; a run of rows of one text asks the last one first. */
    static std::uint32_t intern(std::vector<String>& list,
                                std::unordered_map<std::u16string_view, std::uint32_t>& known,
                                std::u16string_view text);

    std::vector<String> folders;
    std::unordered_map<std::u16string_view, std::uint32_t> knownFolders; // views of the texts in folders
    std::vector<String> subFolders;
    std::unordered_map<std::u16string_view, std::uint32_t> knownSubFolders;
    std::string fileNames; // UTF-8, one after another
    std::vector<FileType> types;
    std::vector<Place> places;
    std::map<Place, std::uint32_t> knownPlaces; // while the listing is filled
    std::vector<Row> rows;

    mutable Mutex lock;
    std::unordered_map<const ListedPreset*, ObjectRef<IPreset>> opened TZ_GUARDED_BY(lock);
    std::atomic<bool> anyOpened{false}; // a listing of which none was opened looks nothing up
};

/** One preset file of a listing. Its name, location, sub folder and write protection are answered from the
    listing; the meta information, storing, restoring and the description go to the full preset, opened on
    first use. */
class ListedPreset : public Preset {
    DECLARE_CLASS(ListedPreset, Preset)
public:
    /** The same row of the same listing; a copy opens its own full preset. Its flags are 0. */
    ListedPreset(const ListedPreset& other);
    ListedPreset& operator=(const ListedPreset&) = delete;
    ~ListedPreset() override;

    Object* clone() const override;

    /** A preset file's answer, told from the location without opening the full preset: a selection of
        many asks each. */
    bool isReadOnly() override;
    /** The full preset's. */
    IAttributes* getMetaInfo() override;
    bool getUrl(Url& out) const override;
    [[nodiscard]] bool store(IUnknown* object) override;
    [[nodiscard]] bool restore(IUnknown* object) override;
    [[nodiscard]] bool saveDescription(IPresetDescriptorData& data) override;
    [[nodiscard]] bool loadDescription(IPresetDescriptorData& data) override;

    /** The location's file type, known without making the location. */
    const FileType& getFileType() const { return listing->fileTypeOf(*this); }
    /** "Preset:SubFolder" as listed, or the full preset's once it is opened. */
    String getSubFolder() const;
    /** The full preset (opened now when it was not yet), or null when it does not open. */
    ObjectRef<IPreset> getFullPreset() const;

private:
    friend class PresetListing;
    ListedPreset(PresetListing& listing, const String& name, std::uint32_t row);

    // The row's index in the listing is kept in the flag bits: a listing holds many thousands.
    static constexpr std::uint32_t kMaxRow = kFlagBits;
    std::uint32_t row() const { return ownFlagBits(); }

    ObjectRef<PresetListing> listing;
};

} // namespace tz

/*
 * Checks that a preset listing answers from its rows and opens a full preset only when a row
 * cannot answer. Each test adds rows to a counting listing, calls finish() after the last add and
 * then questions the listed presets. The counting listing records each open and hands back a
 * preset whose title and sub folder differ from the row's, so an answer shows where it came from.
 * The later tests check that locations, sub folders and types come back as they were added, for
 * copies too.
 */
#include "library/presets/model/ListedPreset.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/storage/files/PackageInfo.h"
#include "foundation/storage/url/Url.h"
#include "library/presets/model/PresetFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

/** A listing whose rows open as presets of memory, counting the opens. */
class CountingListing final : public PresetListing {
public:
    std::vector<std::string> opened; // the location texts, in order

protected:
    // The title "Full" and the sub folder "Opened" match no row in these tests. An answer with
    // either of them must therefore come from the opened preset, and one with "Warm" or "Pads"
    // from the listing.
    ObjectRef<IPreset> openRow(const ListedPreset&, const String& text, const Url& location) override {
        opened.push_back(text.toUTF8());
        auto info = makeRef<PackageInfo>();
        MetaInfo::setTitle(*info, String("Full"));
        Attributes::setString(*info, MetaInfo::kSubFolder, String("Opened"));
        auto full = makeRef<PresetFile>(location, info.get());
        return ObjectRef<IPreset>(static_cast<IPreset*>(full.get()));
    }
};

const FileType kType("Preset", "preset", "application/x.zorv-preset");

TEST(ListedPreset, AnswersFromTheListingAndOpensOnceForTheRest) {
    auto listing = makeRef<CountingListing>();
    const String first("file:///presets/Pads/Warm.preset");
    const String second("file:///presets/Pads/Cold.preset");
    ObjectRef<ListedPreset> warm = listing->add(first, 20, String("Warm"), String("Pads"), kType);
    ObjectRef<ListedPreset> cold = listing->add(second, 20, String("Cold"), String(), kType);
    ASSERT_TRUE(warm && cold);
    listing->finish();

    // These questions have to come before the first getMetaInfo(), because the empty record of
    // opens checked after them is what proves that the row alone answered.
    Url location;
    ASSERT_TRUE(warm->getUrl(location));
    String text;
    location.getUrl(text, true);
    EXPECT_EQ(text.toUTF8(), "file:///presets/Pads/Warm.preset");
    EXPECT_EQ(warm->getPresetName().toUTF8(), "Warm");
    EXPECT_EQ(getPresetSubFolder(*warm).toUTF8(), "Pads");
    EXPECT_EQ(warm->getFileType().getExtension().toUTF8(), "preset");
    (void)warm->isReadOnly();
    EXPECT_TRUE(listing->opened.empty()) << "name, location, sub folder, type and protection open nothing";

    // The first request for meta information is what opens the row. The second one below has to
    // give the same pointer, which a fresh open would not, since openRow() makes a new list each
    // time.
    IAttributes* info = warm->getMetaInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(MetaInfo::getTitle(*info).toUTF8(), "Full");
    EXPECT_EQ(warm->getMetaInfo(), info) << "the full preset is kept";
    EXPECT_EQ(getPresetSubFolder(*warm).toUTF8(), "Opened") << "once opened, the full preset's";
    EXPECT_EQ(getPresetSubFolder(*cold).toUTF8(), "") << "the others stay as listed";
    EXPECT_EQ(listing->opened, std::vector<std::string>{"file:///presets/Pads/Warm.preset"});

    // The clone is taken after the open, so its name is already "Full" rather than the row's
    // "Warm". It does not share the opened preset, though: its own getMetaInfo() raises the count
    // from 1 to 2.
    ObjectRef<ListedPreset> copy = adoptRef(static_cast<ListedPreset*>(warm->clone()));
    EXPECT_EQ(copy->getPresetName().toUTF8(), "Full") << "the name the full preset gave";
    (void)copy->getMetaInfo();
    EXPECT_EQ(listing->opened.size(), 2u) << "a copy opens its own";
    // With the original gone, the copy must still answer from the preset it opened itself, and the
    // count staying at 2 shows that it did not open again.
    warm.reset();
    EXPECT_EQ(MetaInfo::getTitle(*copy->getMetaInfo()).toUTF8(), "Full") << "the copy keeps its own";
    EXPECT_EQ(listing->opened.size(), 2u);
}

TEST(ListedPreset, GivesBackTheLocationAsListed) {
    struct Row {
        const char* name;
        const char* fileName;
    };
    // These file names lie close to the type's ".preset" ending: other case, one letter more, no
    // dot, nothing before the dot. A location rebuilt by simply adding the type's extension would
    // turn "Warm.PRESET" into "Warm.preset" and "Warm" into "Warm.preset", and the comparison
    // below would catch both.
    const Row rows[] = {
        {"the type's extension", "Warm.preset"},  {"the extension in other case", "Warm.PRESET"},
        {"a longer extension", "Warm.presets"},   {"the extension without a dot", "Warmpreset"},
        {"only the extension", ".preset"},        {"no extension", "Warm"},
        {"not ASCII", "W\u00e4rm \u6e29.preset"},
    };
    auto listing = makeRef<CountingListing>();
    std::vector<ObjectRef<ListedPreset>> listed;
    for (const Row& row : rows) {
        const String location = String::fromUTF8(std::string("file:///presets/Pads/") + row.fileName);
        listed.push_back(listing->add(location, 20, String("Name"), String(), kType));
        ASSERT_TRUE(listed.back()) << row.name;
    }
    listing->finish();
    for (std::size_t i = 0; i < listed.size(); i++) {
        EXPECT_EQ(listing->locationText(*listed[i]).toUTF8(),
                  std::string("file:///presets/Pads/") + rows[i].fileName)
            << rows[i].name;
        // The type is the one passed to add() and is not read from the file name, so even the row
        // "Warm" without an extension answers "preset".
        EXPECT_EQ(listed[i]->getFileType().getExtension().toUTF8(), "preset") << rows[i].name;
    }
}

// Rows of several folders, sub folders and types, in no order and with refused rows between them: each
// listed preset and each copy of one answers its own row's location, sub folder and type, and no flags.
TEST(ListedPreset, RowsOfManyFoldersAnswerTheirOwnPlaces) {
    const FileType other("Sound", "sound", "application/x.zorv-sound");
    struct Row {
        const char* name;
        const char* folder;
        const char* fileName; // empty: a file name the listing refuses (over 64 kB)
        const char* subFolder;
        const FileType* type;
    };
    // Folder, sub folder and type change at different rows, and the first folder returns after
    // another one. A preset that took its place from the row before it, or from a refused row,
    // would give a wrong answer here.
    const Row rows[] = {
        {"first of a folder", "file:///a/Pads/", "One.preset", "Pads", &kType},
        {"same folder", "file:///a/Pads/", "Two.preset", "Pads", &kType},
        {"refused between", "file:///a/Pads/", "", "Pads", &kType},
        {"another folder", "file:///a/Keys/", "Three.preset", "Keys", &kType},
        {"another type", "file:///a/Keys/", "Four.sound", "Keys", &other},
        {"back to the first folder", "file:///a/Pads/", "Five.preset", "Pads", &kType},
        {"same folder, another sub folder", "file:///a/Pads/", "Six.preset", "", &kType},
        {"refused at the end", "file:///a/Keys/", "", "Keys", &kType},
        {"last", "file:///a/Keys/", "S\u00e9ven.preset", "Keys", &kType},
    };
    auto listing = makeRef<CountingListing>();
    std::vector<ObjectRef<ListedPreset>> listed;
    for (const Row& row : rows) {
        // An empty file name stands for 70000 letters and ".preset", 70007 bytes in all and so
        // above the 65536 of 64 kB.
        const std::string fileName = *row.fileName ? row.fileName : std::string(70000, 'x') + ".preset";
        const String location = String::fromUTF8(std::string(row.folder) + fileName);
        listed.push_back(listing->add(location, static_cast<std::int32_t>(std::string(row.folder).size()),
                                      String::fromUTF8(row.name), String::fromUTF8(row.subFolder),
                                      *row.type));
        // A refused row gives a null reference. It is still pushed, which keeps the indices of
        // listed and rows equal for the loop below.
        EXPECT_EQ(static_cast<bool>(listed.back()), *row.fileName != 0) << row.name;
    }
    listing->finish();
    for (std::size_t i = 0; i < listed.size(); i++) {
        if (!listed[i]) continue;
        SCOPED_TRACE(rows[i].name);
        // Cloned before the preset is asked for anything, so the copy has to find its row's place
        // by itself.
        const ObjectRef<Object> copy = adoptRef(listed[i]->clone());
        for (const ListedPreset* preset : {listed[i].get(), static_cast<ListedPreset*>(copy.get())}) {
            EXPECT_EQ(listing->locationText(*preset).toUTF8(),
                      std::string(rows[i].folder) + rows[i].fileName);
            EXPECT_EQ(preset->getSubFolder().toUTF8(), rows[i].subFolder);
            EXPECT_EQ(preset->getFileType().getExtension(), rows[i].type->getExtension());
            EXPECT_EQ(preset->getPresetName().toUTF8(), rows[i].name);
            EXPECT_EQ(preset->getPresetFlags(), 0u);
            EXPECT_FALSE(preset->isFlag1Set());
        }
    }
}

} // namespace
} // namespace tz

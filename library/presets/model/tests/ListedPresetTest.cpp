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

    IAttributes* info = warm->getMetaInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(MetaInfo::getTitle(*info).toUTF8(), "Full");
    EXPECT_EQ(warm->getMetaInfo(), info) << "the full preset is kept";
    EXPECT_EQ(getPresetSubFolder(*warm).toUTF8(), "Opened") << "once opened, the full preset's";
    EXPECT_EQ(getPresetSubFolder(*cold).toUTF8(), "") << "the others stay as listed";
    EXPECT_EQ(listing->opened, std::vector<std::string>{"file:///presets/Pads/Warm.preset"});

    ObjectRef<ListedPreset> copy = adoptRef(static_cast<ListedPreset*>(warm->clone()));
    EXPECT_EQ(copy->getPresetName().toUTF8(), "Full") << "the name the full preset gave";
    (void)copy->getMetaInfo();
    EXPECT_EQ(listing->opened.size(), 2u) << "a copy opens its own";
    warm.reset();
    EXPECT_EQ(MetaInfo::getTitle(*copy->getMetaInfo()).toUTF8(), "Full") << "the copy keeps its own";
    EXPECT_EQ(listing->opened.size(), 2u);
}

TEST(ListedPreset, GivesBackTheLocationAsListed) {
    struct Row {
        const char* name;
        const char* fileName;
    };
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
        EXPECT_EQ(listed[i]->getFileType().getExtension().toUTF8(), "preset") << rows[i].name;
    }
}

} // namespace
} // namespace tz

// The channel icons on a test package: the categories and icons the popup lists, the category shared by
// every channel, ids that name nothing, the reset that reaches the host, and a list that outlives its
// selector.
#include "app/mixer/ChannelIconSelector.h"
#include "app/mixer/DAWChannel.h"
#include "app/mixer/testing/MixerTesting.h"

#include "foundation/objects/core/Variant.h"
#include "framework/application/components/Component.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "framework/controls/listmodels/ListViewItem.h"
#include "framework/controls/stock/ImageCollection.h"
#include "framework/controls/stock/StockControls.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "zadavu/protocol/ParameterPackets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tz::test {
namespace {

// The smallest drawing that loads as an icon. SetUp contrasts it with a file holding just "<svg",
// which must not appear in any list.
constexpr const char* kSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"><rect width=\"16\" height=\"16\" "
    "fill=\"#c04040\"/></svg>";

/** A package of its own: images/<category>/<name>.svg. */
class IconPackage : public ::testing::Test {
protected:
    void SetUp() override {
        registerStockControls();
        // The cache is static and outlives a test, so icons loaded earlier are dropped before the
        // location changes. StripsWithoutAnIconLoadNoIconsUntilThePopupAsksForItsLists also relies
        // on starting with nothing loaded.
        ChannelIconCache::reset();
        for (const auto& [category, name] : std::vector<std::pair<std::string, std::string>>{
                 {"Drums", "kick"}, {"Drums", "snare"}, {"Brass", "trumpet"}, {"Vocals", "mic"}})
            write(category, name + ".svg", kSvg);
        write("Vocals", "broken.svg", "<svg"); // fewer icons, never a failure
        write("Drums", "hidden.svg", kSvg);
        // The filter says "Hidden.svg" while the file is "hidden.svg", so leaving it out needs a
        // match that ignores case. The expected Drums list of kick and snare proves it.
        write("Drums", "filefilter.xml", "<FileFilter><FileFilter.File name=\"Hidden.svg\"/></FileFilter>");
        write("Vocals", "filefilter.xml", "<FileFilter"); // unreadable: nothing left out
        ChannelIconCache::setPackageLocation(folder.path);
        channel = makeRef<Component>(String("ch1"));
        iconId = channel->getParams().addString("iconid", 7);
    }
    // Runs while the folder member still exists. The static location must not keep pointing at
    // this test's folder, because later tests in the same process would look there.
    void TearDown() override {
        ChannelIconCache::reset();
        ChannelIconCache::setPackageLocation(ChannelIconCache::kPackage);
    }
    // Creates the category folder on demand, so the order of calls is free. The stream is a
    // temporary that closes at the end of its statement, so the content is written before any icon
    // is loaded.
    void write(const std::string& category, const std::string& file, const std::string& content) {
        std::filesystem::create_directories(folder.path + "/images/" + category);
        std::ofstream(folder.path + "/images/" + category + "/" + file) << content;
    }
    // Keeps row order, so an index into the result is also the row number that chooseRow takes.
    static std::vector<std::string> titles(ListViewModel& list) {
        std::vector<std::string> out;
        for (std::int32_t n = 0; n < list.countItems(); ++n)
            out.push_back(list.itemAt(n)->getTitle().toUTF8());
        return out;
    }
    // Null covers two cases: the parameter offers no image provider, or the provider has no image.
    // The pointer is borrowed, since the provider reference is given up on return; the tests just
    // compare it with null.
    static IImage* iconOf(ChannelIconSelector& selector) {
        auto provider = adoptRef(tz::queryInterface<IImageProvider>(selector.findParameter("icon")));
        return provider ? provider->getImage() : nullptr;
    }
    static std::string categoryOf(ChannelIconSelector& selector) {
        return selector.findParameter("iconCategory")->getValue().asString().toUTF8();
    }

    TemporaryFolder folder;
    ObjectRef<Component> channel;
    // Borrowed from the channel, which owns its parameters. It must not be used once the channel
    // is released.
    IParameter* iconId = nullptr;
};

// SetUp writes Drums before Brass, yet Brass is listed first, and Drums appears once although it
// has two icons. The "All" list follows the same category order: trumpet from Brass, kick and
// snare from Drums, then mic from Vocals.
TEST_F(IconPackage, CategoriesOnceInCollectionOrderAfterAll) {
    auto selector = makeRef<ChannelIconSelector>(iconId);
    EXPECT_EQ(titles(*selector->getCategoryList()),
              (std::vector<std::string>{"All", "Brass", "Drums", "Vocals"}));
    EXPECT_EQ(categoryOf(*selector), "All");
    EXPECT_EQ(titles(*selector->getIconList()),
              (std::vector<std::string>{"trumpet", "kick", "snare", "mic"}));

    // Row 0 is "All" and row 1 is Brass, so row 2 is Drums. Choosing it must narrow the icon list
    // at once.
    ASSERT_TRUE(selector->getCategoryList()->chooseRow(2));
    EXPECT_EQ(categoryOf(*selector), "Drums");
    EXPECT_EQ(titles(*selector->getIconList()), (std::vector<std::string>{"kick", "snare"}));
}

TEST_F(IconPackage, TheChosenCategoryOpensEveryChannelsPopup) {
    auto first = makeRef<ChannelIconSelector>(iconId);
    ASSERT_TRUE(first->getCategoryList()->chooseRow(3)); // Vocals
    // A separate component with its own parameter, so the two selectors have just the static cache
    // in common.
    auto other = makeRef<Component>(String("ch2"));
    auto second = makeRef<ChannelIconSelector>(other->getParams().addString("iconid", 7));
    EXPECT_EQ(categoryOf(*second), "Vocals");
    EXPECT_EQ(titles(*second->getIconList()), (std::vector<std::string>{"mic"}));
    // The selected row is found by title. Vocals is row 3 of All, Brass, Drums, Vocals.
    second->getCategoryList()->showTitle(ChannelIconCache::currentCategory());
    EXPECT_EQ(second->getCategoryList()->getSelectedRow(), 3);
}

struct IdCase {
    const char* what;
    const char* id;
    bool image;
    // Counted from 0 over trumpet, kick, snare, mic, so snare is 2. A value of -1 means that no
    // row is selected.
    std::int64_t row; // in the "All" list
};

class IconIds : public IconPackage, public ::testing::WithParamInterface<IdCase> {};

TEST_P(IconIds, ShowTheImageAndSelectTheItem) {
    auto selector = makeRef<ChannelIconSelector>(iconId);
    // Set after the selector exists, so the image and the selected row must follow a change of the
    // parameter and not just its value at construction.
    iconId->setValue(Variant(String::fromUTF8(GetParam().id)), false);
    EXPECT_EQ(iconOf(*selector) != nullptr, GetParam().image);
    EXPECT_EQ(selector->getIconList()->getSelectedRow(), GetParam().row);
}

// "Unreadable" names a file that is in the package but did not load, so it must behave like an
// unknown id. "LongAndOdd" mixes a climbing path, a non-ASCII letter, a tab, format signs and
// markup; it must be treated as a plain name that matches nothing.
const IdCase kIds[] = {
    {"Known", "snare", true, 2},
    {"Empty", "", false, -1},
    {"Unknown", "nope", false, -1},
    {"LongAndOdd", "../../\xC3\xA4\t%s%n<svg>                                                    x", false,
     -1},
    {"Unreadable", "broken", false, -1},
};
INSTANTIATE_TEST_SUITE_P(ChannelIcons, IconIds, ::testing::ValuesIn(kIds), CaseName());

TEST_F(IconPackage, AChosenIconWritesItsIdAndResetClearsIt) {
    auto selector = makeRef<ChannelIconSelector>(iconId);
    ASSERT_TRUE(selector->getIconList()->chooseRow(0));
    EXPECT_EQ(iconId->getValue().asString().toUTF8(), "trumpet");
    EXPECT_NE(iconOf(*selector), nullptr);
    // Setting the parameter acts as pressing the button. The id, the image and the selected row
    // must all be cleared before the call returns, as nothing is delivered or waited for in
    // between.
    selector->findParameter("resetIcon")->setValue(Variant(1), true);
    EXPECT_EQ(iconId->getValue().asString().toUTF8(), "");
    EXPECT_EQ(iconOf(*selector), nullptr) << "at once";
    EXPECT_EQ(selector->getIconList()->getSelectedRow(), -1);
}

TEST_F(IconPackage, AnUnreadablePackageOffersOnlyAll) {
    // SetUp has already pointed the cache at the good package, so it is emptied again before the
    // location moves to a folder that was never created.
    ChannelIconCache::reset();
    ChannelIconCache::setPackageLocation(folder.path + "/missing");
    auto selector = makeRef<ChannelIconSelector>(iconId);
    EXPECT_EQ(titles(*selector->getCategoryList()), (std::vector<std::string>{"All"}));
    EXPECT_TRUE(titles(*selector->getIconList()).empty());
    // An id that has an image in the normal package, so the null below comes from the missing
    // folder and not from the name.
    iconId->setValue(Variant(String("kick")), false);
    EXPECT_EQ(iconOf(*selector), nullptr);
}

TEST_F(IconPackage, StripsWithoutAnIconLoadNoIconsUntilThePopupAsksForItsLists) {
    auto selector = makeRef<ChannelIconSelector>(iconId);
    // The id parameter is still empty, so building the selector has no reason to read the package.
    // Asking for the image must not load it either, or the check after getObject would prove
    // nothing.
    EXPECT_FALSE(ChannelIconCache::isLoaded());
    EXPECT_EQ(iconOf(*selector), nullptr);
    // The popup's form finds its lists by name.
    IUnknown* categories = selector->getObject("categoryList", kNullUID);
    ASSERT_NE(categories, nullptr);
    EXPECT_TRUE(ChannelIconCache::isLoaded());
    // Compared by identity because the two pointers may be different interfaces of one object.
    EXPECT_TRUE(isSameObject(categories, selector->getCategoryList()->asUnknown()));
    EXPECT_TRUE(
        isSameObject(selector->getObject("iconList", kNullUID), selector->getIconList()->asUnknown()));
    EXPECT_EQ(titles(*selector->getIconList()),
              (std::vector<std::string>{"trumpet", "kick", "snare", "mic"}));
}

TEST_F(IconPackage, AStripWithAnIconLoadsTheIconsToShowIt) {
    // Set before the selector is made, unlike in the test above: a strip that already has an id
    // must load the icons during construction.
    iconId->setValue(Variant(String("mic")), false);
    auto selector = makeRef<ChannelIconSelector>(iconId);
    EXPECT_TRUE(ChannelIconCache::isLoaded());
    EXPECT_NE(iconOf(*selector), nullptr);
}

TEST_F(IconPackage, TheCacheIsMadeOnce) {
    IImageCollection* first = ChannelIconCache::get();
    ASSERT_TRUE(first);
    auto selector = makeRef<ChannelIconSelector>(iconId);
    EXPECT_EQ(ChannelIconCache::get(), first);
    // Trumpet, kick, snare and mic. The broken file and the one named by the filter are not
    // counted.
    EXPECT_EQ(first->countImages(), 4);
    EXPECT_EQ(first->getCollectionName().toUTF8(), ChannelIconCache::kCollectionName);
}

TEST_F(IconPackage, AListOutlivesItsSelectorAndItsParameter) {
    auto selector = makeRef<ChannelIconSelector>(iconId);
    // This reference keeps the list alive after the selector is released. The id set next is a
    // real icon, so a list that still watched the parameter would move to row 1 instead of staying
    // at -1.
    ObjectRef<ChannelIconList> list(selector->getIconList());
    selector.reset();
    iconId->setValue(Variant(String("kick")), false); // no observer left behind
    EXPECT_EQ(list->getSelectedRow(), -1);

    auto again = makeRef<ChannelIconSelector>(iconId);
    ObjectRef<ChannelIconList> second(again->getIconList());
    // Releases the parameter's owner while the selector and its list still live, so iconId is no
    // longer usable from here. Choosing a row must still succeed, and releasing the selector last
    // must cope with the parameter being gone.
    channel.reset(); // the parameter goes first
    EXPECT_TRUE(second->chooseRow(1)) << "writes nowhere";
    again.reset();
}

// ---- on the host's tree
// -------------------------------------------------------------------------------------

TEST(ChannelIconOnHost, ResetSendsTheEmptyIdToTheHost) {
    HostMixerTree tree;
    DAWChannel* ch1 = tree.channel("mixer/channel/ch1");
    ASSERT_TRUE(ch1);
    auto* selector = unknown_cast<ChannelIconSelector>(ch1->findChildNode(String("ChannelIcon")));
    ASSERT_TRUE(selector);
    // Gives the reset something to clear. The delivery and the clearing of the server's log come
    // before the reset, so what is recorded afterwards stems from the reset alone.
    tree.hostSets("mixer/channel/ch1", DAWChannel::kIconTag, Variant(String("Drums/kick")));
    tree.deliver();
    tree.server->clear();
    selector->findParameter("resetIcon")->setValue(Variant(1), true);
    tree.deliver();
    std::vector<std::string> sent;
    for (const ReceivedPacket& packet : tree.server->getReceived()) {
        ParamPacketView view;
        // Other kinds of packet are skipped. Each string change becomes path=text, so an empty id
        // shows as "iconid=" with nothing after the sign, and a second send would add an entry and
        // fail the comparison.
        if (packet.code() == PacketCode::kParamString && packet.readParam(view))
            sent.push_back(std::string(view.path) + "=" + std::string(view.text));
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"mixer/channel/ch1/iconid="}));
}

} // namespace
} // namespace tz::test

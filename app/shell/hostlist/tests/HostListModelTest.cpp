// The host list as the start page's list shows it: the shown hosts' rows with a title each, and nothing
// once the list is gone.
#include "app/shell/hostlist/HostListModel.h"
#include "app/shell/hostlist/DAWNetworkManager.h"
#include "foundation/objects/core/String.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "zadavu/discovery/NetworkItem.h"
#include "zadavu/network/ServerDescription.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tz {
namespace {

// One announced host and the title expected for it. An empty string stands for a field the host
// did not announce.
struct TitleCase {
    const char* what;
    const char* name;
    const char* version;
    const char* hostName;
    const char* address;
    // The service's context: 0 for another machine, 1 for this one. The title is expected to have
    // the same form for both.
    std::int32_t context;
    const char* title;
};

// The rows cover each optional part of the title. With both host name and address the address
// follows in brackets; with the address alone it stands bare; and when the two are equal, as in
// "no version", the text appears once.
const TitleCase kTitleCases[] = {
    {"host name and address", "Tessaro", "5.0 Win", "studio-pc", "10.0.0.5", 0,
     "Tessaro 5.0 Win - studio-pc (10.0.0.5)"},
    {"address only", "Calvanto", "10.0", "", "10.0.0.7", 0, "Calvanto 10.0 - 10.0.0.7"},
    {"this machine", "Tessaro", "5.0 Linux", "here", "127.0.0.1", 1, "Tessaro 5.0 Linux - here (127.0.0.1)"},
    {"no version", "Tessaro", "", "studio-pc", "studio-pc", 0, "Tessaro - studio-pc"},
    {"nothing but the name", "Tessaro", "", "", "", 0, "Tessaro"},
};

class Titles : public ::testing::TestWithParam<TitleCase> {};

TEST_P(Titles, NameVersionAndHost) {
    const TitleCase& c = GetParam();
    auto description = makeRef<ServerDescription>();
    description->setName(String::fromUTF8(c.name));
    description->setVersion(String::fromUTF8(c.version));
    description->setHostName(String::fromUTF8(c.hostName));
    description->setHostAddress(String::fromUTF8(c.address));
    description->setServerContext(c.context);
    const auto item = makeRef<NetworkItem>(description.get());
    EXPECT_EQ(HostListModel::titleOf(*item).toUTF8(), std::string(c.title));
}

INSTANTIATE_TEST_SUITE_P(HostListModel, Titles, ::testing::ValuesIn(kTitleCases), test::CaseName());

/** A list of three hosts, the second the in-process one, filtered as the host list filters. */
class Rows : public ::testing::Test {
protected:
    void SetUp() override {
        // The hidden host stands in the middle on purpose: a model that counted children instead
        // of visible rows would answer "Demo" for row 1.
        for (const auto& [name, context] :
             {std::pair{"First", 0}, std::pair{"Demo", 2}, std::pair{"Last", 1}}) {
            auto description = makeRef<ServerDescription>();
            description->setName(String(name));
            description->setServerContext(context);
            description->setUniqueId(String(name));
            // The local reference is given up with detach(), so the list is left holding the item.
            ASSERT_TRUE(list->addChild(makeRef<NetworkItem>(description.get()).detach()));
        }
        list->setFilter(makeRef<HostListFilter>().get());
    }
    // The marker "(none)" keeps a refused row apart from a row whose title is empty.
    std::string titleAt(std::int64_t row) {
        String title;
        return model->getItemTitle(title, ItemIndex::row(row)) ? title.toUTF8() : std::string("(none)");
    }

    // The list must be declared before the model, since members are initialised in order and the
    // model is built from list.get().
    ObjectRef<NetworkItemCollection> list = makeRef<NetworkItemCollection>(String("NetworkList"));
    ObjectRef<HostListModel> model = makeRef<HostListModel>(list.get());
};

TEST_F(Rows, AreTheShownHostsWithTheirTitles) {
    ASSERT_EQ(model->getItemCount(), 2);
    EXPECT_EQ(titleAt(0), "First");
    EXPECT_EQ(titleAt(1), "Last");
    // Row 2 would be a valid child index, as the list has three children, but only two of them are
    // visible.
    EXPECT_EQ(titleAt(2), "(none)");
    EXPECT_EQ(titleAt(-1), "(none)");
    String title;
    EXPECT_FALSE(model->getItemTitle(title, ItemIndex::object(list->asUnknown()))) << "rows only";
    // The object comes back with a reference the caller owns; adoptRef takes it over and releases
    // it at the end of the test.
    const ObjectRef<IUnknown> object = adoptRef(model->getItemObject(ItemIndex::row(1)));
    EXPECT_EQ(NetworkItem::castFrom(object.get()), list->getVisibleItem(1));
}

TEST_F(Rows, AModelThatOutlivesItsListShowsNothing) {
    ASSERT_EQ(model->getItemCount(), 2);
    // This drops the fixture's reference. The model keeps only a weak one, so the list is
    // destroyed while the model lives on.
    list = nullptr;
    EXPECT_EQ(model->getItemCount(), 0);
    EXPECT_EQ(titleAt(0), "(none)");
    EXPECT_EQ(model->getItemIcon(ItemIndex::row(0)), nullptr);
    EXPECT_FALSE(model->openItem(ItemIndex::row(0), 0));
    // These calls return nothing to compare; the check is that they get through without a list to
    // forward to.
    model->connectView(nullptr);
    model->disconnectView(nullptr);
}

} // namespace
} // namespace tz

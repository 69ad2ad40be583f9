/*
 * Checks the command bar's document model from outside: reading XML text, saving it, refusing or
 * defaulting bad input, editing with change messages, and creation by class identifier. Most
 * checks go through loadText and saveText, which wrap a memory stream around a string, and many
 * start from the one sample in kDocument. Saved text also serves as a fingerprint of the model:
 * two equal texts stand for equal content. The tests share no model; each makes its own.
 */
#include "framework/controls/commandbar/CommandBarModel.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/plugins/PlugInManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

// Writing leaves the stream's position behind the text, so it is rewound before the model reads.
// The length is passed explicitly, and an empty string becomes an empty stream.
bool loadText(CommandBarModel& model, const std::string& text) {
    auto stream = makeRef<MemoryStream>();
    stream->write(text.data(), static_cast<std::int32_t>(text.size()));
    stream->seek(0, 0);
    return model.loadFromStream(*stream->asStream());
}

std::string saveText(const CommandBarModel& model) {
    auto stream = makeRef<MemoryStream>();
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns a string.
    EXPECT_TRUE(model.saveToStream(*stream->asStream()));
    return std::string(static_cast<const char*>(stream->getBuffer()),
                       static_cast<std::size_t>(stream->getSize()));
}

// A null item reads as an empty text, so a missing item fails the comparison with its expected
// title and does not crash the test. Comparing with an empty text would not notice the missing
// item.
std::string text(const CommandBarItem* item, const char* name) {
    return item ? item->getText(name).toUTF8() : "";
}

// Packs the awkward cases into one sample: a byte order mark, colours in both letter cases, a
// title ending in a blank, and both kinds of placeholder. The line break in the Legato title is
// written as character references because an XML parser turns a literal one inside an attribute
// into blanks.
constexpr const char* kDocument =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<CommandBarModel revision=\"6\">\n"
    "\t<CommandBar.Group title=\"Edit\" color=\"FF4B831F\" name=\"Edit\" revision=\"3\" flags=\"1\">\n"
    "\t\t<CommandBar.Button type=\"Button\" color=\"ff4b831f\" command.category=\"Edit\"\n"
    "\t\t\tcommand.name=\"Legato\" title=\"Legato + Remove&#13;&#10;Overlaps\"/>\n"
    "\n"
    "\t\t<CommandBar.Button type=\"Button\" color=\"FF4B831F\" command.category=\"Edit\"\n"
    "\t\t\tcommand.name=\"Select Highest\" title=\"Select Highest Notes \" flags=\"1\"/>\n"
    "\t\t<CommandBar.CustomItem type=\"AddItem\"/>\n"
    "\t</CommandBar.Group>\n"
    "\t<CommandBar.CustomItem type=\"AddGroup\"/>\n"
    "</CommandBarModel>\n";

TEST(CommandBarModel, ReadsTheDocument) {
    auto model = makeRef<CommandBarModel>();
    ASSERT_TRUE(loadText(*model, kDocument));
    CommandBarItem* root = model->getRoot();
    EXPECT_EQ(root->getInteger("revision"), 6);
    ASSERT_EQ(root->countChildren(), 2);
    CommandBarItem* group = root->getChild(0);
    EXPECT_EQ(text(group, "title"), "Edit");
    EXPECT_EQ(group->getInteger("color"), 0xFF4B831F);
    EXPECT_EQ(text(group, "name"), "Edit");
    EXPECT_EQ(group->getInteger("revision"), 3);
    EXPECT_EQ(group->getInteger("flags"), 1);
    ASSERT_EQ(group->countChildren(), 3);
    CommandBarItem* button = group->getChild(0);
    // The document's dotted attribute names, such as command.category, answer under the joined
    // names in the model, here commandCategory.
    EXPECT_EQ(text(button, "commandCategory"), "Edit");
    EXPECT_EQ(text(button, "commandName"), "Legato");
    EXPECT_EQ(text(button, "title"), "Legato + Remove\r\nOverlaps");
    EXPECT_EQ(button->getInteger("color"), 0xFF4B831F) << "lower-case hex reads too";
    EXPECT_EQ(text(group->getChild(1), "title"), "Select Highest Notes ");
    EXPECT_EQ(model->getParent(button), group);
    // A null item stands for the top level, so its parent is the root, in line with createItem,
    // where a null parent adds to the root.
    EXPECT_EQ(model->getParent(nullptr), root);
    EXPECT_EQ(model->findItem(button->getId()), button);
    EXPECT_EQ(model->findItem(String("no such id")), nullptr);
}

struct TypeCase {
    const char* what;
    // Child indexes to follow from the root: {} is the root itself, and {0, 2} is the third child
    // of the first group, the AddItem placeholder.
    std::vector<std::int32_t> path;
    const char* type;
};

class ItemTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ItemTypes, AnswerTheirType) {
    auto model = makeRef<CommandBarModel>();
    ASSERT_TRUE(loadText(*model, kDocument));
    CommandBarItem* item = model->getRoot();
    for (std::int32_t index : GetParam().path)
        item = item->getChild(index);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->getType().toUTF8(), GetParam().type);
    Variant type;
    // The type must also be readable as a property, with the same text that getType gives.
    ASSERT_TRUE(item->getProperty(type, "type"));
    EXPECT_EQ(type.asString().toUTF8(), GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(Items, ItemTypes,
                         ::testing::Values(TypeCase{"root", {}, "Root"}, TypeCase{"group", {0}, "Group"},
                                           TypeCase{"button", {0, 0}, "Button"},
                                           TypeCase{"item placeholder", {0, 2}, "AddItem"},
                                           TypeCase{"group placeholder", {1}, "AddGroup"}),
                         test::CaseName());

TEST(CommandBarModel, SavesWithoutPlaceholdersKeepingLineBreaksAndBlanks) {
    auto model = makeRef<CommandBarModel>();
    ASSERT_TRUE(loadText(*model, kDocument));
    const std::string saved = saveText(*model);
    // Placeholders belong to the editing surface and not to the saved document, so the group read
    // with three children comes back below with two.
    EXPECT_EQ(saved.find("CustomItem"), std::string::npos) << saved;
    EXPECT_NE(saved.find("color=\"FF4B831F\""), std::string::npos) << "upper case, alpha first";
    EXPECT_NE(saved.find("flags=\"1\""), std::string::npos);
    EXPECT_NE(saved.find("command.category=\"Edit\""), std::string::npos);

    auto again = makeRef<CommandBarModel>();
    ASSERT_TRUE(loadText(*again, saved));
    CommandBarItem* group = again->getRoot()->getChild(0);
    ASSERT_EQ(group->countChildren(), 2);
    EXPECT_EQ(text(group->getChild(0), "title"), "Legato + Remove\r\nOverlaps");
    EXPECT_EQ(text(group->getChild(1), "title"), "Select Highest Notes ");
    EXPECT_EQ(group->getChild(1)->getInteger("flags"), 1);
    // The first button had no flags in the sample; after the round trip it still reads as 0, while
    // its neighbour keeps its 1.
    EXPECT_EQ(group->getChild(0)->getInteger("flags"), 0);
    EXPECT_EQ(again->getRoot()->getInteger("revision"), 6);
    EXPECT_EQ(group->getInteger("revision"), 3);
    EXPECT_EQ(saveText(*again), saved) << "a second round changes nothing";
}

TEST(CommandBarModel, HostTextsAreEscapedNotInterpreted) {
    auto model = makeRef<CommandBarModel>();
    CommandBarItem* group = model->createItem("Group", String("Group"), nullptr, -1);
    CommandBarItem* button = model->createItem("Button", String(), group, -1);
    // Unescaped, this text would close the attribute and its element, open a second group and
    // begin a comment. The child counts of one after reloading show that it made no elements, and
    // the last check that it came back unchanged.
    const std::string hostile = "\"/><CommandBar.Group title=\"x\"/><!-- & <";
    model->setItemProperty(button, "commandName", Variant(String::fromUTF8(hostile)));
    model->setItemProperty(button, "title", Variant(String::fromUTF8(hostile)));
    auto again = makeRef<CommandBarModel>();
    ASSERT_TRUE(loadText(*again, saveText(*model)));
    ASSERT_EQ(again->getRoot()->countChildren(), 1);
    ASSERT_EQ(again->getRoot()->getChild(0)->countChildren(), 1);
    EXPECT_EQ(text(again->getRoot()->getChild(0)->getChild(0), "commandName"), hostile);
}

struct BadCase {
    const char* what;
    std::string document;
    // What loadFromStream must return. True covers documents with an unusable value, which costs
    // that value and not the whole document.
    bool loads;
};

class BadDocuments : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadDocuments, AreRefusedOrDefaultedWithoutLosingTheModel) {
    auto model = makeRef<CommandBarModel>();
    ASSERT_TRUE(loadText(*model, kDocument));
    // Taken after a good load, so the later comparison has real content to lose. It applies to
    // refused documents only, since an accepted one replaces the model.
    const std::string before = saveText(*model);
    EXPECT_EQ(loadText(*model, GetParam().document), GetParam().loads);
    if (!GetParam().loads) {
        EXPECT_EQ(saveText(*model), before) << "a refused document leaves the model";
    }
}

// Nests 20 groups, which is refused as a whole. A single group inside a group is merely skipped,
// as DefaultsValuesThatDoNotParse shows, so depth is a limit of its own.
std::string deepDocument() {
    std::string text = "<CommandBarModel>";
    for (int n = 0; n < 20; ++n)
        text += "<CommandBar.Group title=\"g\">";
    for (int n = 0; n < 20; ++n)
        text += "</CommandBar.Group>";
    return text + "</CommandBarModel>";
}

std::string largeDocument() {
    std::string text = "<CommandBarModel><CommandBar.Group title=\"";
    // The title alone fills kMaxBytes, so the tags around it push the text over the limit. The
    // document is well formed otherwise, which leaves its size as the reason for the refusal.
    text.append(static_cast<std::size_t>(CommandBarModel::kMaxBytes), 'x');
    return text + "\"/></CommandBarModel>";
}

INSTANTIATE_TEST_SUITE_P(
    Input, BadDocuments,
    ::testing::Values(BadCase{"malformed", "<CommandBarModel><CommandBar.Group title=\"a\">", false},
                      BadCase{"empty", "", false}, BadCase{"another root", "<Commands/>", false},
                      BadCase{"too deep", deepDocument(), false},
                      BadCase{"too large", largeDocument(), false},
                      BadCase{"entity declaration", "<!DOCTYPE x [<!ENTITY e \"e\">]><CommandBarModel/>",
                              false},
                      BadCase{"colour that is no hex",
                              "<CommandBarModel><CommandBar.Group color=\"red\"/></CommandBarModel>", true},
                      BadCase{"flags that are no number",
                              "<CommandBarModel><CommandBar.Group flags=\"x1\"/></CommandBarModel>", true},
                      BadCase{"revision that is no number", "<CommandBarModel revision=\"six\"/>", true}),
    test::CaseName());

TEST(CommandBarModel, DefaultsValuesThatDoNotParse) {
    auto model = makeRef<CommandBarModel>();
    // Each bad value begins or looks like a good one: "6x" must not read as 6, nor "FFGG0000" as
    // FF. The nesting is wrong in two ways as well, with a group inside a group and a button
    // directly under the root.
    ASSERT_TRUE(loadText(*model,
                         "<CommandBarModel revision=\"6x\"><CommandBar.Group title=\"\" color=\"FFGG0000\" "
                         "flags=\"one\"><CommandBar.Group/><CommandBar.Button title=\"b\"/>"
                         "</CommandBar.Group><CommandBar.Button title=\"stray\"/></CommandBarModel>"));
    CommandBarItem* root = model->getRoot();
    Variant value;
    // A revision that does not parse is absent and not stored as 0, which getInteger alone could
    // not tell apart.
    EXPECT_FALSE(root->getProperty(value, "revision"));
    ASSERT_EQ(root->countChildren(), 1) << "a button outside a group is skipped";
    CommandBarItem* group = root->getChild(0);
    EXPECT_EQ(group->getInteger("color"), 0);
    EXPECT_EQ(group->getInteger("flags"), 0);
    ASSERT_EQ(group->countChildren(), 1) << "a group inside a group is skipped";
    EXPECT_EQ(text(group->getChild(0), "title"), "b");
}

/** Records "changed" and the item it names. */
class ChangeRecorder : public Object {
public:
    void notify(ISubject*, IMessage& message) override {
        if (message.getID() != MessageID::kChanged) return;
        // A message without an argument is recorded as null, so it shows up in the expected
        // sequence and is not lost.
        items.push_back(message.getArgCount() > 0 ? CommandBarItem::castFrom(message.getArg(0).asUnknown())
                                                  : nullptr);
    }
    // Plain pointers, kept for comparing identity only. One may belong to an item that has been
    // removed since, so it must not be followed.
    std::vector<CommandBarItem*> items;
};

TEST(CommandBarModel, EditsThroughTheModelPublishChanged) {
    auto model = makeRef<CommandBarModel>();
    auto recorder = makeRef<ChangeRecorder>();
    model->addObserver(recorder.get());
    CommandBarItem* first = model->createItem("CommandBar.Group", String("First"), nullptr, -1);
    CommandBarItem* placeholder = model->createItem("CustomItem", String(), nullptr, -1);
    // Index 1 is the placeholder's place: the order becomes first, second, placeholder. An index
    // of -1 appends. Both "CommandBar.Group" and "Group" are accepted as the type.
    CommandBarItem* second = model->createItem("Group", String("Second"), nullptr, 1);
    ASSERT_TRUE(first && placeholder && second);
    EXPECT_EQ(model->getRoot()->indexOf(second), 1) << "inserted before the placeholder";
    EXPECT_EQ(model->createItem("Nothing", String(), nullptr, -1), nullptr);
    model->setItemProperty(second, "title", Variant(String("Renamed")));
    EXPECT_TRUE(model->removeItem(first));
    EXPECT_FALSE(model->removeItem(model->getRoot()));
    // Three creations name the new items, the renaming names second, and the removal names the
    // root, the parent that lost a child. The unknown type and the attempt to remove the root were
    // refused and add no entry.
    EXPECT_EQ(recorder->items,
              (std::vector<CommandBarItem*>{first, placeholder, second, second, model->getRoot()}));
    EXPECT_EQ(model->getRoot()->countChildren(), 2);
    EXPECT_EQ(text(second, "title"), "Renamed");

    auto other = makeRef<CommandBarModel>();
    // second is a valid item, but other does not contain it, so both the creation under it and its
    // removal are refused.
    EXPECT_EQ(other->createItem("Button", String(), second, -1), nullptr) << "a parent of another model";
    EXPECT_FALSE(other->removeItem(second));
    model->removeObserver(recorder.get());
}

TEST(CommandBarModel, TheColourText) {
    EXPECT_EQ(CommandBarModel::colorText(0xFF88816C), "FF88816C");
    // Small values are padded to eight digits, so the alpha part stays visible even when it is
    // zero.
    EXPECT_EQ(CommandBarModel::colorText(0x0000000A), "0000000A");
    std::uint32_t color = 0;
    // Nine digits exceed 32 bits and a sign is no hex digit, so both are refused. Fewer than eight
    // digits are allowed and fill from the right: "ff" gives 0x000000FF, blue with zero alpha.
    EXPECT_FALSE(CommandBarModel::parseColor("123456789", color));
    EXPECT_FALSE(CommandBarModel::parseColor("-1", color));
    EXPECT_TRUE(CommandBarModel::parseColor("ff", color));
    EXPECT_EQ(color, 0xFFu);
}

TEST(CommandBarModel, MadeByOurClassIdentifier) {
    // The registration has to come first, because createInstance finds the class by its
    // identifier.
    registerCommandBarClasses();
    void* made = nullptr;
    ASSERT_EQ(ZorvGetPlugInManager().createInstance(CommandBarModel::kClassID, IStorable::iid, &made),
              kResultOk);
    auto* storable = static_cast<IStorable*>(made);
    EXPECT_NE(CommandBarModel::castFrom(storable), nullptr);
    // createInstance hands over a reference through a plain pointer, so the test has to release it
    // itself.
    storable->release();
}

} // namespace
} // namespace tz

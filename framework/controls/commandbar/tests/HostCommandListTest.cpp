/*
 * Tests the host command list from three sides: lookups, the round trip through an attribute
 * message, and tolerance of bad or oversized input. A list is filled either by hand, as sample
 * does, or from a message with fillFrom. The last two tests assemble message parts themselves,
 * because they need malformed entries and a surplus command. The helper shared wraps those parts
 * as attribute values.
 */
#include "framework/controls/commandbar/HostCommandList.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

// Each command joins the category added before it, so the order of calls matters: Edit gets Undo
// and Invert Selection, Transport gets Stop. That makes the two categories and three commands the
// tests count on.
HostCommandList& sample(HostCommandList& list) {
    list.addCategory("Edit", "Bearbeiten");
    list.addCommand("Undo", "Rückgängig");
    list.addCommand("Invert Selection", "Invert Selection");
    list.addCategory("Transport", "Transport");
    list.addCommand("Stop", "Stop");
    return list;
}

TEST(HostCommandList, FindsCommandsByCategoryAndName) {
    auto list = makeRef<HostCommandList>();
    sample(*list);
    const CommandDescription* undo = list->findCommand("Edit", "Undo");
    ASSERT_TRUE(undo);
    EXPECT_EQ(undo->getDisplayName(), "Rückgängig");
    EXPECT_EQ(undo->category, "Edit");
    // Undo exists, but under Edit, so a match on the name alone is not enough.
    EXPECT_EQ(list->findCommand("Transport", "Undo"), nullptr);
    EXPECT_EQ(list->findCommand(nullptr, nullptr), nullptr);
    EXPECT_EQ(list->countCommands(), 3);
}

TEST(HostCommandList, ReadsTheFormItWrites) {
    auto source = makeRef<HostCommandList>();
    sample(*source);
    auto message = makeRef<Attributes>();
    source->writeTo(*message);
    auto list = makeRef<HostCommandList>();
    ASSERT_TRUE(list->fillFrom(*message));
    ASSERT_EQ(list->countCategories(), 2);
    EXPECT_EQ(list->getCategory(0).title, "Bearbeiten");
    ASSERT_EQ(list->getCategory(0).commands.size(), 2u);
    EXPECT_EQ(list->getCategory(1).commands[0].name, "Stop");
}

// The callers pass objects whose makeRef reference ends with the test, so the variant has to hold
// a reference of its own.
Variant shared(Object* object) {
    Variant value;
    value.setObjectShared(object);
    return value;
}

TEST(HostCommandList, SkipsEntriesOfTheWrongKind) {
    auto categories = makeRef<AttributeQueue>();
    categories->addValue(Variant(7));     // no object
    auto unnamed = makeRef<Attributes>(); // no name
    categories->addValue(shared(unnamed.get()));
    auto edit = makeRef<Attributes>();
    Attributes::setString(*edit, "name", String("Edit"));
    Attributes::setInt64Value(*edit, "title", 3); // a title that is no text: the name stands in
    auto commands = makeRef<AttributeQueue>();
    commands->addValue(Variant("not an object"));
    auto undo = makeRef<Attributes>();
    Attributes::setString(*undo, "name", String("Undo"));
    commands->addValue(shared(undo.get()));
    edit->setAttribute("commands", shared(commands.get()));
    categories->addValue(shared(edit.get()));
    auto message = makeRef<Attributes>();
    message->setAttribute(HostCommandList::kCategoriesKey, shared(categories.get()));

    // Of the three category entries only Edit survives; the number and the unnamed object are
    // dropped. Inside it the text entry is dropped too, which leaves Undo, whose missing title is
    // replaced by its name.
    auto list = makeRef<HostCommandList>();
    ASSERT_TRUE(list->fillFrom(*message));
    ASSERT_EQ(list->countCategories(), 1);
    EXPECT_EQ(list->getCategory(0).title, "Edit");
    ASSERT_EQ(list->countCommands(), 1);
    EXPECT_EQ(list->findCommand("Edit", "Undo")->getDisplayName(), "Undo");

    auto wrong = makeRef<Attributes>();
    Attributes::setString(*wrong, HostCommandList::kCategoriesKey, String("text"));
    EXPECT_FALSE(list->fillFrom(*wrong));
    EXPECT_EQ(list->countCategories(), 0) << "the old content is gone with the message that replaced it";
}

TEST(HostCommandList, IgnoresCommandsPastTheLimit) {
    auto source = makeRef<HostCommandList>();
    source->addCategory("Macros", "Macros");
    for (int n = 0; n < HostCommandList::kMaxCommands; ++n)
        ASSERT_TRUE(source->addCommand("Macro " + std::to_string(n), "M"));
    EXPECT_FALSE(source->addCommand("one more", "M"));
    auto message = makeRef<Attributes>();
    source->writeTo(*message);
    // a host that sends more than the limit: a second category on top
    Variant value;
    // The surplus category is appended to the queue taken from the message and is not set back, so
    // the checks below rely on that queue being the message's own object.
    message->getAttribute(value, HostCommandList::kCategoriesKey);
    auto* categories = unknown_cast<AttributeQueue>(value.asUnknown());
    ASSERT_TRUE(categories);
    auto extra = makeRef<Attributes>();
    Attributes::setString(*extra, "name", String("Extra"));
    auto commands = makeRef<AttributeQueue>();
    auto command = makeRef<Attributes>();
    Attributes::setString(*command, "name", String("Late"));
    commands->addValue(shared(command.get()));
    extra->setAttribute("commands", shared(commands.get()));
    categories->addValue(shared(extra.get()));

    auto list = makeRef<HostCommandList>();
    ASSERT_TRUE(list->fillFrom(*message));
    // The message now holds kMaxCommands + 1 commands. Extra has just one, so its loss shows that
    // the limit counts across the whole list and not per category.
    EXPECT_EQ(list->countCommands(), HostCommandList::kMaxCommands);
    EXPECT_EQ(list->findCommand("Extra", "Late"), nullptr);
}

} // namespace
} // namespace tz

// Test helpers of the show mirror: the show built from the host model's show template below a root with
// the main transport's song position, the data model handed over, a recorder of the commands performed
// through the command table, and the mirror told as short texts.
#pragma once

#include "app/show/DAWDataModel.h"
#include "app/show/DAWSectionList.h"
#include "app/show/DAWSetListComponent.h"
#include "app/show/DAWShowComponent.h"
#include "app/show/DAWShowPlayerList.h"
#include "app/show/DAWShowTransport.h"
#include "app/show/TimeEntry.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "music/model/params/MediaTimeParam.h"
#include "music/model/time/MediaTimeContext.h"
#include "platform/base/Commands.h"
#include "platform/gui/commands/CommandTable.h"
#include "platform/system/threads/SignalHandler.h"
#include "zadavu/builder/UniversalComponentBuilder.h"
#include "zadavu/builder/ZadavuClassRegistry.h"
#include "zadavu/model/ComponentModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tz::test {

/** The show's six remote classes in the process's class registry (once). */
inline void registerShowFactoriesForTesting() {
    // The initializer of a local static runs only on the first call, so both fixtures can call
    // this before every test without registering a class twice.
    static const bool registered = [] {
        for (const ShowClassFactory& factory : showClassFactories())
            ZadavuClassRegistry::instance().registerClass(factory.name, factory.create);
        return true;
    }();
    (void)registered;
}

/** An entry of a set list or of the sections. */
inline TimeEntry showEntry(double start, double end, const char* name, std::uint32_t flags = 0,
                           std::uint32_t color = 0) {
    TimeEntry entry;
    entry.start = start;
    entry.end = end;
    entry.flags = flags;
    entry.color = color;
    entry.setName(name);
    return entry;
}

/** Writes down the messages it gets: the id, then the arguments (strings and numbers). */
class Recorder : public Object {
public:
    // The arguments are turned into text and joined with spaces, so an id without arguments stands
    // alone. The subject is ignored, and one recorder may listen to several.
    void notify(ISubject*, IMessage& message) override {
        std::string entry = message.getID().str();
        for (std::int32_t i = 0; i < message.getArgCount(); ++i) {
            String text;
            message.getArg(i).toString(text);
            entry += " " + text.toUTF8();
        }
        received.push_back(entry);
    }
    // Gives the complete entries, with the arguments after the id.
    const std::vector<std::string>& ids() const { return received; }
    std::vector<std::string> received;
};

/** A command handler at the end of the command table's list: takes "Show" and "Arranger" commands and
    writes them down as "category/name key=value ..." (keys sorted). */
class CommandRecorder : public Implements<Object, ICommandHandler> {
public:
    // The table keeps a plain entry for this object, so the destructor takes it out again. As a
    // member of the fixture it listens from before SetUp() until after TearDown().
    CommandRecorder() { ZorvGetCommandTable().addHandler(this); }
    ~CommandRecorder() override { ZorvGetCommandTable().removeHandler(this); }

    // Commands of other categories are declined, which leaves them to other handlers.
    bool checkCommandCategory(const CommandRequest& command) override {
        const std::string category = command.getCategory();
        return category == "Show" || category == "Arranger";
    }
    bool interpretCommand(const CommandRequest& command) override {
        std::vector<std::string> pairs;
        if (const Attributes* arguments = Attributes::cast(command.invoker))
            for (std::int32_t i = 0; i < arguments->countAttributes(); ++i) {
                String value;
                arguments->valueAt(i).toString(value);
                pairs.push_back(std::string(arguments->nameAt(i)) + "=" + value.toUTF8());
            }
        // Sorting makes the text independent of the order in which the sender set its arguments,
        // for example "Arranger/Goto Section Number=1 Play=1".
        std::sort(pairs.begin(), pairs.end());
        std::string entry = std::string(command.getCategory()) + "/" + command.getName();
        for (const std::string& pair : pairs)
            entry += " " + pair;
        // A request that only checks is answered like a real one but not written down, so the list
        // holds just what was performed.
        if (!command.checkOnly) received.push_back(entry);
        return true;
    }
    std::vector<std::string> received;
};

/** Writes down the maximum of a time parameter whenever it announces a change. */
class MaxAtChange : public Object {
public:
    // Inside the constructor the name means the argument, which hides the member of the same name.
    // The parameter must outlive this object, because the destructor uses it again.
    explicit MaxAtChange(MediaTimeParam& parameter) : parameter(&parameter) { parameter.addObserver(this); }
    ~MaxAtChange() override { parameter->removeObserver(this); }
    void notify(ISubject*, IMessage& message) override {
        // Reads the maximum at the moment of the message, which shows whether it was already up to
        // date when observers heard of the change. A change that leaves the maximum alone also
        // adds an entry.
        if (message.getID() == MessageID::kChanged) maxima.push_back(parameter->getMax().asDouble());
    }
    std::vector<double> maxima;

private:
    MediaTimeParam* parameter;
};

class ShowMirrorFixture : public ::testing::Test {
protected:
    static constexpr const char* kShowTemplate = "{B90855F4-9F05-46EB-A647-49EC9A8161C7}";

    // The host model is loaded once and shared by the tests of the suite. The result is only
    // stored here; SetUp() checks it, so each test reports a failed load itself.
    static void SetUpTestSuite() {
        registerShowClasses();
        registerShowFactoriesForTesting();
        hostModel = makeRef<ComponentModel>();
        hostModelLoaded = hostModel->load(Url(String("resource:///corvane.xml")));
    }
    static void TearDownTestSuite() { hostModel.reset(); }

    // The order matters: the main transport is in the tree before the show is initialized, so the
    // song position can be found; the template's children are built before initialize(); and the
    // data model comes last, when the set list exists.
    void SetUp() override {
        ASSERT_TRUE(hostModelLoaded);
        root = makeRef<ZadavuComponent>();
        auto* mainTransport = new Component(String("transport"));
        context = makeRef<MediaTimeContext>();
        position = new MediaTimeParam(MutableCString("primaryMediaTime"), context.get());
        mainTransport->getParams().add(position, 0);
        root->addChild(mainTransport);
        show = new DAWShowComponent;
        show->setName(String("show"));
        root->addChild(show);
        auto builder = makeRef<UniversalComponentBuilder>(hostModel.get());
        ASSERT_TRUE(builder->buildFromTemplate(*show, kShowTemplate, &ZadavuComponent::typeInfo));
        ASSERT_EQ(show->initialize(nullptr), kResultOk);
        // A new data model for each test, so no entries are carried over from the one before.
        model = makeRef<DAWDataModel>();
        setList()->setDataModel(model.get());
    }
    void TearDown() override {
        // show is still null when SetUp() stopped at its first check, and a test that terminates
        // the show itself sets terminated so that this does not happen twice.
        if (show && !terminated) show->terminate();
        root.reset();
        // Pumping after the root is released works off the signals still waiting, so they do not
        // reach the next test.
        ZorvGetSignalHandler().pump();
    }

    DAWSetListComponent* setList() const { return show->getSetList(); }
    DAWShowTransport* transport() const {
        return unknown_cast<DAWShowTransport>(show->findChildNode(String("transport")));
    }
    DAWSection* section(std::int32_t index) const { return setList()->getSectionList()->getSection(index); }

    /** A host value of the show transport, set as the client root sets it (without update). */
    void setIndex(std::int32_t tag, std::int32_t value) {
        // Finds the parameter by tag and uses it without a check, so the tag must exist in the
        // template.
        transport()->findParameterByTag(tag)->setValue(Variant(value), false);
    }
    // Puts the entries straight into the data model as one list of a single kind, with no packets
    // or network in between.
    void addEntries(std::uint32_t kind, const std::vector<TimeEntry>& entries) {
        TimeEntryList list;
        list.kind = kind;
        for (const TimeEntry& entry : entries)
            list.add(entry);
        model->applyEntries(list, false);
    }
    void addSetList(const std::vector<TimeEntry>& entries) { addEntries(TimeListKind::kSetList, entries); }
    void addSections(const std::vector<TimeEntry>& entries) { addEntries(TimeListKind::kSections, entries); }

    // Gives an empty text for a null node, for a node that is no Component and for one without a
    // "title" parameter. The const_cast is needed to call asUnknown(); the node is only read.
    static std::string titleOf(const ObjectNode* node) {
        if (!node) return "";
        const auto* component = unknown_cast<Component>(const_cast<ObjectNode*>(node)->asUnknown());
        if (!component) return "";
        const IParameter* title = component->findParameter("title");
        String text;
        if (title) title->getString(text);
        return text.toUTF8();
    }
    /** The items' titles, "*" after the current one. */
    std::string describeSetList(const DAWSetListComponent& list) const {
        // Three items with the second current give "A,B*,C", and an empty list gives an empty
        // text.
        std::string text;
        for (std::int32_t i = 0; i < list.countChildren(); ++i) {
            const DAWSetListItemComponent* item = list.getItem(i);
            if (i > 0) text += ",";
            text += titleOf(item);
            if (item && item->isCurrent()) text += "*";
        }
        return text;
    }
    std::string describeSetList() const { return describeSetList(*setList()); }
    /** "name:title" of each section. */
    std::string describeSections() const {
        std::string text;
        const DAWSectionList& list = *setList()->getSectionList();
        for (std::int32_t i = 0; i < list.countChildren(); ++i) {
            if (i > 0) text += ",";
            // The name comes from the node and the title from its parameter, so a test sees both
            // what a section is called in the tree and what it displays.
            text += list.getChild(i)->getName().toUTF8() + ":" + titleOf(list.getSection(i));
        }
        return text;
    }
    /** Per section "C" current, "J" jump target, "N" next, "-" for none. */
    std::string describeSectionFlags() const {
        // The letters come in the fixed order C, J, N, and one section can have several: "C,-,JN"
        // means the first is current, the second has no flag, and the third is both jump target
        // and next.
        std::string text;
        const DAWSectionList& list = *setList()->getSectionList();
        for (std::int32_t i = 0; i < list.countChildren(); ++i) {
            const DAWSection* entry = list.getSection(i);
            std::string flags;
            if (entry->findParameter("isCurrent")->getValue().asInt()) flags += "C";
            if (entry->findParameter("isJumpTarget")->getValue().asInt()) flags += "J";
            if (entry->findParameter("isNext")->getValue().asInt()) flags += "N";
            text += (i > 0 ? "," : "") + (flags.empty() ? std::string("-") : flags);
        }
        return text;
    }
    /** "name=value@tag" of each parameter in order (colours as their number). */
    static std::string describeParams(const Component& component) {
        std::string text;
        for (std::int32_t i = 0; i < component.parameterCount(); ++i) {
            IParameter* parameter = component.parameterAt(i);
            String value;
            // The colour interface is asked for before the type is looked at, so a colour is
            // written as its number whatever its type says. adoptRef releases the reference that
            // the query handed out.
            if (auto color = adoptRef(tz::queryInterface<IColorParameter>(parameter))) {
                std::uint32_t rgba = 0;
                color->getColor(rgba);
                value = String().appendIntValue(rgba);
            } else if (parameter->getType() == IParameter::kStringType) {
                parameter->getString(value);
            } else {
                parameter->getValue().toString(value);
            }
            // A parameter "count" with value 2 and tag 0 gives "count=2@0". The parameters keep
            // the component's order, so a comparison also catches a change of order.
            text += std::string(i > 0 ? "," : "") + parameter->getName().str() + "=" + value.toUTF8() + "@" +
                    std::to_string(parameter->getTag());
        }
        return text;
    }

    // Static members, because the suite's set-up and tear-down run without a fixture object.
    static inline ObjectRef<ComponentModel> hostModel;
    static inline bool hostModelLoaded = false;

    CommandRecorder commands;
    ObjectRef<ZadavuComponent> root;
    ObjectRef<MediaTimeContext> context;
    MediaTimeParam* position = nullptr; // the main transport's
    // Owned by root through the tree, so it must not be used after root is released in TearDown().
    DAWShowComponent* show = nullptr;   // root's child
    ObjectRef<DAWDataModel> model;
    // To be set by a test that calls terminate() on the show itself.
    bool terminated = false;
};

} // namespace tz::test

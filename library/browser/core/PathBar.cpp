/*
 * Turns clicks and menus on path segments into "pathSelected" signals that carry a folder path. A
 * segment's parameters report to the bar, whose paramChanged finds the segment again from the
 * parameter's tag. Sub-folder menus are filled when they open: notify matches the menu to its
 * segment, a SubFolderQuery collects the answers from the bar's observers, and each answer becomes
 * a command that calls selectPath. The bar itself never changes the browser's folder; that is left
 * to whoever observes the signal.
 */
#include "library/browser/core/PathBar.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ListParam.h"
#include "platform/base/Commands.h"
#include "platform/uibase/Menus.h"

namespace tz {

DEFINE_CLASS_ABSTRACT(BreadcrumbsComponent, Component, "BreadcrumbsComponent");
CLASS_INITIALIZER(BreadcrumbsComponent) =
    ClassDescription::Initializer(BreadcrumbsComponent::typeInfo).done();

// Path and list ownership are set before the signal, because observers read getPath and call
// addSubFolder while signal is still running. Without a subject the query simply has no entries.
SubFolderQuery::SubFolderQuery(ISubject* subject, const Url& folder) : path(folder.getPath()) {
    entries.setOwnsItems(true);
    if (!subject) return;
    Variant argument;
    argument.setObjectShared(static_cast<IScriptable*>(this));
    auto message = makeRef<Message>("querySubFolders", argument);
    subject->signal(*message);
}

void SubFolderQuery::addSubFolder(const String& name, const String& title, IUnknown* icon) {
    auto entry = makeRef<Entry>();
    entry->name = name;
    entry->title = title;
    entry->icon.assign(icon);
    // The list owns its items, so detach hands it the reference that makeRef created.
    entries.add(entry.detach());
}

PathBarSegment::PathBarSegment(const Url& folder, IParamListener* controller, const String& title)
    : location(folder) {
    getParams().setController(controller);
    if (IParameter* text = getParams().addString("title", 0)) text->setValue(Variant(title), false);
}

// The tag carries both the kind of parameter and the segment: index 3 gives 1003 and 2003. The
// index must stay below 1000, or a "selectFolder" tag would fall into the "subFolders" range.
void PathBarSegment::setIndex(std::int32_t index) {
    getParams().addParam("selectFolder", 1000 + index);
    getParams().addMenu("subFolders", 2000 + index);
}

BreadcrumbsComponent::BreadcrumbsComponent() : Component(String("PathBar")) { segments.setOwnsItems(true); }

bool BreadcrumbsComponent::paramChanged(IParameter* parameter) {
    if (!parameter) return false;
    const std::int32_t tag = parameter->getTag();
    // This reverses setIndex: 1003 and 2003 both lead to segment 3. A tag below 1000 gives a
    // negative index and is refused in the test below.
    const std::int32_t index = tag >= 2000 ? tag - 2000 : tag - 1000;
    auto* segment = static_cast<PathBarSegment*>(segments.at(index));
    if (tag < 1000 || !segment) return false;
    // "subFolders" is answered when its menu opens (notify, "extendMenu").
    if (tag < 2000) selectPath(segment->getLocation().getPath());
    return true;
}

void BreadcrumbsComponent::selectPath(const String& path) {
    auto message = makeRef<Message>("pathSelected", Variant(path));
    signal(*message);
}

namespace {

/** The command of one sub-folder entry: it selects the sub-folder. */
class SubFolderCommand final : public Implements<Object, ICommandHandler> {
public:
    // The command holds a reference to the bar, since the menu entry may be chosen after the code
    // that filled the menu has returned.
    SubFolderCommand(BreadcrumbsComponent& bar, const String& path) : bar(retainRef(&bar)), path(path) {}
    bool checkCommandCategory(const CommandRequest&) override { return true; }
    bool interpretCommand(const CommandRequest& command) override {
        if (!command.checkOnly) bar->selectPath(path);
        return true;
    }

private:
    ObjectRef<BreadcrumbsComponent> bar;
    String path;
};

} // namespace

void BreadcrumbsComponent::notify(ISubject* subject, IMessage& message) {
    if (subject && message.getID() == MenuParam::kExtendMenu && message.getArgCount() > 0)
        for (Object* each : segments) {
            auto* segment = static_cast<PathBarSegment*>(each);
            IParameter* subFolders = segment->getParams().findParameter("subFolders");
            // Every segment has a parameter named "subFolders", so the sender is recognised by
            // object identity and not by name. Once matched, the message is finished here and does
            // not go on to Component.
            if (!subFolders || !isSameObject(subFolders, subject)) continue;
            if (auto menu = adoptRef(tz::queryInterface<IMenu>(message.getArg(0).asUnknown())))
                fillSubFolderMenu(*segment, *menu);
            return;
        }
    Component::notify(subject, message);
}

void BreadcrumbsComponent::fillSubFolderMenu(const PathBarSegment& segment, IMenu& menu) {
    // All answers are in as soon as the query is constructed, so the loop can follow directly. The
    // name builds the path and the title is what the menu shows: "Loops" under "/Music" gives
    // "/Music/Loops".
    auto query = makeRef<SubFolderQuery>(static_cast<ISubject*>(this), segment.getLocation());
    for (Object* each : query->getEntries()) {
        auto* entry = static_cast<SubFolderQuery::Entry*>(each);
        String path = query->getPath();
        path.append(String("/"));
        path.append(entry->name);
        auto command = makeRef<SubFolderCommand>(*this, path);
        IMenuItem* item = menu.addCommandItem(entry->title.toUTF8().c_str(), "PathBar", "selectFolder",
                                              static_cast<ICommandHandler*>(command.get()));
        if (!item) break; // the menu is full
        if (entry->icon) {
            VariantData icon;
            icon.type = VariantData::kObject; // the item keeps its own reference
            icon.object = reinterpret_cast<IScriptable*>(entry->icon.get());
            item->setItemProperty(IMenuItem::kItemIcon, icon);
        }
    }
}

Iterator* emptyListIterator() { return ObjectList::emptyList().newIterator(); }

} // namespace tz

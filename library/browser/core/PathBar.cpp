#include "library/browser/core/PathBar.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/IParameter.h"

namespace tz {

DEFINE_CLASS_ABSTRACT(BreadcrumbsComponent, Component, "BreadcrumbsComponent");
CLASS_INITIALIZER(BreadcrumbsComponent) =
    ClassDescription::Initializer(BreadcrumbsComponent::typeInfo).done();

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
    entries.add(entry.detach());
}

PathBarSegment::PathBarSegment(const Url& folder, IParamListener* controller, const String& title)
    : location(folder) {
    getParams().setController(controller);
    if (IParameter* text = getParams().addString("title", 0)) text->setValue(Variant(title), false);
}

void PathBarSegment::setIndex(std::int32_t index) {
    getParams().addParam("selectFolder", 1000 + index);
    getParams().addMenu("subFolders", 2000 + index);
}

BreadcrumbsComponent::BreadcrumbsComponent() : Component(String("PathBar")) { segments.setOwnsItems(true); }

bool BreadcrumbsComponent::paramChanged(IParameter* parameter) {
    if (!parameter) return false;
    const std::int32_t tag = parameter->getTag();
    const std::int32_t index = tag >= 2000 ? tag - 2000 : tag - 1000;
    auto* segment = static_cast<PathBarSegment*>(segments.at(index));
    if (tag < 1000 || !segment) return false;
    if (tag < 2000) {
        auto message = makeRef<Message>("pathSelected", Variant(segment->getLocation().getPath()));
        signal(*message);
    } else {
        auto query = makeRef<SubFolderQuery>(static_cast<ISubject*>(this), segment->getLocation());
    }
    return true;
}

Iterator* emptyListIterator() { return ObjectList::emptyList().newIterator(); }

} // namespace tz

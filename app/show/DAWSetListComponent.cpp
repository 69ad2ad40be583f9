/*
 * Turns the model's set-list entries into child components and keeps one of them marked as
 * current. Giving the set list a model rebuilds the children at once; after that, the messages
 * that arrive in notify drive it: the model's cause a rebuild of items or sections, the
 * transport's move the current item, the current section or the jump target. The owned section
 * list is refilled for whichever item is current. In the other direction, a change of an item's
 * "locate" becomes a show command that carries the item's position. Rebuilding and swapping model
 * or transport belong on the main thread.
 */
#include "app/show/DAWSetListComponent.h"

#include "app/show/DAWDataModel.h"
#include "app/show/DAWSectionList.h"
#include "app/show/DAWShowTransport.h"
#include "app/show/ShowCommands.h"
#include "app/show/ShowValues.h"
#include "app/show/TimeEntry.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

DEFINE_CLASS(DAWSetListItemComponent, Component, "DAWSetListItemComponent");
DEFINE_CLASS(DAWSetListComponent, Component, "DAWSetListComponent");

namespace {
// notify compares incoming message ids with these texts, so they have to match the model's
// spelling exactly.
constexpr char kSetListChanged[] = "setListChanged";
constexpr char kSectionsChanged[] = "sectionsChanged";
} // namespace

// ---- DAWSetListItemComponent ------------------------------------------------------------------------------

DAWSetListItemComponent::DAWSetListItemComponent() = default;

DAWSetListItemComponent::DAWSetListItemComponent(const TimeEntry& entry)
    : start(entry.start), end(entry.end) {
    ParamContainer& params = getParams();
    if (IParameter* title = params.addString("title", kTitleTag))
        title->fromString(String::fromUTF8(entry.getName()), false);
    if (IParameter* enabled = params.addParam("enabled", kEnabledTag)) enabled->setValue(Variant(1), false);
    if (IParameter* mode = params.addInteger(kContinue, kLoop, "playbackMode", kPlaybackModeTag))
        mode->setValue(Variant(entry.playbackMode()), false);
    if (IParameter* color = params.addColor("color", kColorTag))
        if (auto face = adoptRef(tz::queryInterface<IColorParameter>(color)))
            face->setColor(entry.color, false);
    params.addParam("isCurrent", kIsCurrentTag);
    params.addParam("locate", kLocateTag);
}

DAWSetListItemComponent::~DAWSetListItemComponent() {
    // A view may still hold "locate"; what it does to it later must not reach an item that is gone.
    if (IParameter* locate = findParameterByTag(kLocateTag)) locate->connect(nullptr, 0);
}

// Searched afresh on each call, because an item stores no index of its own. The cost grows with
// the length of the list.
std::int32_t DAWSetListItemComponent::getPosition() const {
    const ObjectNode* parent = getParentNode();
    if (!parent) return -1;
    // The cast brings this to the pointer type the children are compared as.
    for (std::int32_t i = 0; i < parent->countChildren(); ++i)
        if (parent->getChild(i) == static_cast<const IObjectNode*>(this)) return i;
    return -1;
}

void DAWSetListItemComponent::setCurrent(bool current) {
    if (IParameter* state = findParameterByTag(kIsCurrentTag))
        state->setValue(Variant(current ? 1 : 0), false);
}

// An item made without parameters has no "isCurrent" and counts as not current.
bool DAWSetListItemComponent::isCurrent() const {
    const IParameter* state = findParameterByTag(kIsCurrentTag);
    return state && state->getValue().asInt() != 0;
}

bool DAWSetListItemComponent::paramChanged(IParameter* parameter) {
    if (!parameter || parameter->getTag() != kLocateTag) return false;
    // Every change asks, 1 or 0: the show views bind a one-shot trigger, one change per press.
    const std::int32_t position = getPosition();
    // The command counts from 1: the first item, at position 0, sends Number 1. An item without a
    // parent has position -1 and sends nothing, yet the change still counts as handled.
    if (position >= 0) performShowCommand("Show", "Select Setlist Item", {{"Number", position + 1}});
    return true;
}

// ---- DAWSetListComponent ----------------------------------------------------------------------------------

DAWSetListComponent::DAWSetListComponent() : Component(String("setlist")) {}

// The new section list stays empty until the copy gets a model and rebuilds. Sharing the source's
// would let two set lists refill the same sections.
DAWSetListComponent::DAWSetListComponent(const DAWSetListComponent& other) : Component(other) {
    if (other.sectionList) sectionList = makeRef<DAWSectionList>();
}

// Observers are removed while the references still keep model and transport alive. The section
// list loses its transport before its release, since another holder may keep it longer.
DAWSetListComponent::~DAWSetListComponent() {
    if (dataModel) dataModel->removeObserver(this);
    if (transport) transport->removeObserver(this);
    if (sectionList) sectionList->setTransport(nullptr);
    sectionList.reset();
    transport.reset();
    dataModel.reset();
}

Object* DAWSetListComponent::clone() const { return new DAWSetListComponent(*this); }

// The old model is unsubscribed before assign, which may drop its last reference. Passing the same
// model again leaves one registration, but still rebuilds the items.
void DAWSetListComponent::setDataModel(DAWDataModel* model) {
    TZ_ASSERT_MAIN_THREAD();
    if (dataModel) dataModel->removeObserver(this);
    dataModel.assign(model);
    if (dataModel) dataModel->addObserver(this);
    rebuild();
}

// Marks and sections stay as they are until the next rebuild or transport message, so a caller
// that wants them at once has to rebuild.
void DAWSetListComponent::setTransport(DAWShowTransport* newTransport) {
    TZ_ASSERT_MAIN_THREAD();
    if (transport) transport->removeObserver(this);
    transport.assign(newTransport);
    if (transport) transport->addObserver(this);
}

void DAWSetListComponent::setSectionList(DAWSectionList* list) { sectionList.assign(list); }

// Out-of-range indexes are expected here: the transport's index can be -1 or, for a while, lie
// beyond a shortened list.
DAWSetListItemComponent* DAWSetListComponent::getItem(std::int32_t index) const {
    if (index < 0 || index >= countChildren()) return nullptr;
    return unknown_cast<DAWSetListItemComponent>(getChild(index));
}

// Existing items are replaced rather than updated, so pointers from getItem should not be kept
// across this call.
void DAWSetListComponent::rebuild() {
    TZ_ASSERT_MAIN_THREAD();
    removeAll();
    if (dataModel)
        for (const TimeEntry& entry : dataModel->setList.all())
            addChild(new DAWSetListItemComponent(entry));
    if (transport) {
        // The items have to exist by now, because marking goes by index. This call also refills
        // the section list when there is a model, so the current section can be set only
        // afterwards.
        updateCurrentItem(transport->currentItemIndex());
        if (sectionList) sectionList->updateCurrentSection(transport->currentSectionIndex());
    }
    // Signalled last, so that observers read the finished list with its marks.
    signalChanged();
}

// Refills the sections and leaves the item components, and pointers to them, in place.
void DAWSetListComponent::rebuildSections() {
    if (sectionList)
        sectionList->rebuild(dataModel.get(), transport ? getItem(transport->currentItemIndex()) : nullptr);
}

// With three items and index 1, the marks become 0, 1, 0. With index -1 they become 0, 0, 0, and
// the section list is rebuilt with a null item.
void DAWSetListComponent::updateCurrentItem(std::int32_t index) {
    for (std::int32_t i = 0; i < countChildren(); ++i)
        if (DAWSetListItemComponent* item = getItem(i)) item->setCurrent(i == index);
    if (dataModel && sectionList) sectionList->rebuild(dataModel.get(), getItem(index));
}

// The sender is identified before the id is looked at, so an id counts only when it comes from the
// object that is observed for it.
void DAWSetListComponent::notify(ISubject* subject, IMessage& message) {
    const MutableCString& id = message.getID();
    if (dataModel && isSameObject(subject, dataModel->asUnknown())) {
        if (id == kSetListChanged)
            rebuild();
        else if (id == kSectionsChanged && transport)
            rebuildSections();
        return;
    }
    if (transport && isSameObject(subject, transport->asUnknown())) {
        // A message without an argument yields -1, which matches no item and so clears the current
        // mark.
        const std::int32_t index = message.getArgCount() > 0 ? truncatedInteger(message.getArg(0)) : -1;
        if (id == DAWShowTransport::kCurrentItemChanged)
            updateCurrentItem(index);
        else if (id == DAWShowTransport::kCurrentSectionChanged && sectionList)
            sectionList->updateCurrentSection(index);
        else if (id == DAWShowTransport::kJumpTargetChanged && sectionList)
            sectionList->updateJumpTarget();
    }
}

// The model goes first, so the rebuild finds no entries and leaves the list empty. That rebuild
// still reads the transport, which is therefore let go afterwards.
tresult DAWSetListComponent::terminate() {
    if (dataModel) dataModel->removeObserver(this);
    dataModel.reset();
    rebuild();
    setTransport(nullptr);
    if (sectionList) sectionList->setTransport(nullptr);
    return Component::terminate();
}

DAWSetListComponent* DAWSetListComponent::bindDataModel(Component& clientRoot, DAWDataModel* model) {
    Component* found = clientRoot.lookupComponent(String(kPath));
    // The type check has to precede the static_cast, as another kind of component could sit at
    // this path.
    if (!found || !found->canCast(typeInfo)) return nullptr;
    auto* setList = static_cast<DAWSetListComponent*>(found);
    setList->setDataModel(model);
    return setList;
}

} // namespace tz

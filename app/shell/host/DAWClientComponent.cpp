/*
 * Keeps a local mirror of the host's component tree inside a control panel and feeds it from the
 * host's packets and messages. The constructor builds the tree from a template, hooks up its mixer
 * and transport, then adds the client's own parts: arrangement, commands, dialog, show pages and
 * page list. Packet handlers pass their data on to these parts and mark a packet as unseen, which
 * brings the next idle step forward through a posted message. Views are made by name, and the
 * switching ones pick their form from the panel's present state. The asserts tie this work to the
 * main thread.
 */
#include "app/shell/host/DAWClientComponent.h"

#include "app/mixer/DAWChannel.h"
#include "app/mixer/DAWChannelGroup.h"
#include "app/mixer/DAWFocusChannel.h"
#include "app/mixer/DAWMixer.h"
#include "app/shell/commandbar/CommandComponent.h"
#include "app/shell/host/DAWTransport.h"
#include "app/shell/host/FormSwitchView.h"
#include "app/shell/host/HostClasses.h"
#include "app/shell/host/HostPackets.h"
#include "app/shell/host/ZadavuDialogComponent.h"
#include "app/show/ArrangementComponent.h"
#include "app/show/DAWDataModel.h"
#include "app/show/DAWSetListComponent.h"
#include "app/show/MusicInputComponent.h"
#include "app/show/ShowLyricsPage.h"
#include "app/show/ShowUIComponentBase.h"
#include "app/show/TransportTimeState.h"
#include "app/show/screens/ShowComponent.h"
#include "app/show/screens/ShowPlayerPatchSelector.h"
#include "app/show/screens/ShowUIComponent.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/ReusableMessage.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/AliasParam.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ListParam.h"
#include "framework/controls/stock/AlertDescription.h"
#include "music/model/time/MediaTimeContext.h"
#include "music/views/lyrics/LyricsDisplaySetup.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/commands/WorkspaceManager.h"
#include "platform/gui/services/Alerts.h"
#include "platform/gui/services/Dialogs.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"
#include "zadavu/builder/UniversalComponentBuilder.h"
#include "zadavu/protocol/MeterPacket.h"
#include "zadavu/protocol/PacketDrops.h"
#include "zadavu/views/ChannelComponent.h"
#include "zadavu/views/ChannelInspector.h"
#include "zadavu/views/PagesComponent.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace tz {

DEFINE_CLASS(DAWClientComponent, ControlPanel, "DAWClientComponent");

namespace {

// Lets a lookup that may find nothing go straight into a cast: a missing component becomes a null
// interface instead of a call through a null pointer.
IUnknown* asUnknownOf(Component* component) { return component ? component->asUnknown() : nullptr; }

bool isMessage(const IMessage& message, const char* id) {
    return std::strcmp(message.getID().str(), id) == 0;
}

/** Adds child to parent; the parent keeps it. Null when the parent refused it. */
template <class T>
T* adopt(Component& parent, ObjectRef<T> child) {
    // When the parent refuses, the reference held in child is released on return. On success
    // detach() gives it up without releasing it, so the raw pointer handed back stays good for as
    // long as the parent keeps the component.
    if (!child || !parent.addChild(child.get())) return nullptr;
    return child.detach();
}

// Takes null so that the result of addParam() can be passed in unchecked.
void setStorable(IParameter* parameter) {
    if (parameter) parameter->setFlag(IParameter::kStorable, true);
}

} // namespace

/** The panel's idle schedule as an idle task face; counted with the panel. */
class DAWClientComponent::IdleSchedule final : public IIdleTask {
public:
    // Owned by the panel through a unique_ptr, never by its own count: retain, release and
    // queryInterface all go to the panel. Whoever holds this face therefore keeps the whole panel
    // alive, and can reach the panel's other interfaces from it.
    explicit IdleSchedule(DAWClientComponent& owner) : owner(owner) {}
    tresult queryInterface(const UID& iid, void** out) override { return owner.queryInterface(iid, out); }
    std::int32_t retain() override { return owner.retain(); }
    std::int32_t release() override { return owner.release(); }
    void onIdle() override { owner.idle(); }
    std::int64_t getNextDue() const override { return owner.getNextIdleDue(); }

private:
    DAWClientComponent& owner;
};

/** Takes the idle step posted after packets; outlives the panel when one is still queued. */
class DAWClientComponent::IdleMailbox final : public Object {
public:
    explicit IdleMailbox(DAWClientComponent* owner) : owner(owner) {}
    // After this notify() does nothing, so a message still in the queue can be delivered
    // harmlessly once the panel is gone.
    void detach() { owner = nullptr; }
    void notify(ISubject* subject, IMessage&) override {
        // The message posted by packetCame() is expected without a subject; one that names a
        // subject is not an idle step and is ignored.
        if (subject || !owner) return;
        // Cleared before idle() runs, so that a packet handled during that step can post the next
        // one. Cleared afterwards, the flag would still be set and the packet would have to wait
        // for the ordinary schedule.
        owner->idlePosted = false;
        // An ordinary idle step may have run between the post and its delivery. It has then
        // cleared packetUnseen and no second step is needed.
        if (owner->packetUnseen) owner->idle();
    }

private:
    DAWClientComponent* owner;
};

DAWClientComponent::DAWClientComponent() : DAWClientComponent(getDAWComponentBuilder()) {}

DAWClientComponent::DAWClientComponent(UniversalComponentBuilder& builder)
    : idleSchedule(std::make_unique<IdleSchedule>(*this)), idleMailbox(makeRef<IdleMailbox>(this)) {
    TZ_ASSERT_MAIN_THREAD();
    setFormName(kFormName);
    setWorkspaceName(kWorkspaceName);
    setSendEditPackets(true);
    addClientOption(kClientOption);

    // The template's tree has to come first: wireMixer(), addArrangement() and the lookup of
    // "activity" below find their components in it by name. Whatever is missing there is reported
    // with a warning and left out, so the members may stay null and are checked where they are
    // used.
    buildMirror(builder);
    wireMixer();
    addArrangement();
    addMusicInput();
    commands = adopt(*this, makeRef<CommandComponent>());
    dialog = adopt(*this, makeRef<ZadavuDialogComponent>());
    addShowPages();
    activity = findChildComponent(String("activity"));
    if (!activity.get()) debugWarning("Host client: the host model has no \"activity\"\n");
    markerList = getParams().addMenu(kMarkerList, kMarkerListTag);
    addPageList();
}

// The mailbox holds a plain pointer to the panel; without this call a queued idle step would run
// on a destroyed object.
DAWClientComponent::~DAWClientComponent() { idleMailbox->detach(); }

// The copy builds a fresh mirror of its own through the default constructor and takes over just
// the names, the client options and the edit packet setting. Parameter values and the state
// synchronised from the host are not copied. The caller receives the reference.
Object* DAWClientComponent::clone() const {
    TZ_ASSERT_MAIN_THREAD();
    auto copy = makeRef<DAWClientComponent>();
    copy->setFormName(getFormName().str());
    copy->setWorkspaceName(getWorkspaceName().str());
    copy->setClientOptions(getClientOptions().str());
    copy->setSendEditPackets(getSendEditPackets());
    return copy.detach();
}

void DAWClientComponent::buildMirror(UniversalComponentBuilder& builder) {
    // The host synchronises a few of its hundreds of channels: the others are built when first reached.
    const bool deferred = builder.getDeferLoopContents();
    builder.setDeferLoopContents(true);
    if (!builder.buildFromTemplate(*this, kTemplateName, &ZadavuComponent::typeInfo))
        debugWarning("Host client: the template \"%s\" was not built\n", kTemplateName);
    // The builder belongs to the caller, so its setting is put back to what it was, also after a
    // template that could not be built.
    builder.setDeferLoopContents(deferred);
}

DAWMixer* DAWClientComponent::getMixer() const {
    return DAWMixer::castFrom(asUnknownOf(findChildComponent(String("mixer"))));
}

// Null for an index outside 0 to kGroupCount - 1, for a group the mixer did not have, and for one
// that has gone since, as the entries are weak references.
DAWChannelGroup* DAWClientComponent::getGroup(std::int32_t index) const {
    if (index < 0 || index >= kGroupCount) return nullptr;
    return groups[static_cast<std::size_t>(index)].get();
}

// Connects what the template built but left apart: the focus channel gets the mixer's inspector,
// and the groups are remembered, registered as objects of the panel under their names, and their
// channels handed to the inspector. A missing group does not stop the others.
void DAWClientComponent::wireMixer() {
    DAWMixer* mixer = getMixer();
    if (!mixer) {
        debugWarning("Host client: the host model has no mixer\n");
        return;
    }
    ChannelInspector* inspector = mixer->getInspector();
    if (DAWFocusChannel* focus =
            DAWFocusChannel::castFrom(asUnknownOf(mixer->findChildComponent(String("focus")))))
        focus->setInspector(inspector);
    else
        debugWarning("Host client: the mixer has no \"focus\"\n");
    for (std::int32_t i = 0; i < kGroupCount; ++i) {
        DAWChannelGroup* group =
            DAWChannelGroup::castFrom(asUnknownOf(mixer->findChildComponent(String(kGroupNames[i]))));
        if (!group) {
            debugWarning("Host client: the mixer has no group \"%s\"\n", kGroupNames[i]);
            continue;
        }
        // The slot is the group's place in kGroupNames. handleMeterPacket() fills its targets by
        // the same index, so a changed order of names changes which group receives which meters.
        groups[static_cast<std::size_t>(i)] = group;
        addObject(kGroupNames[i], group->asUnknown());
        // Without an inspector the group is still remembered and registered; just the channels'
        // hookup is left out.
        if (!inspector) continue;
        for (std::int32_t j = 0; j < group->countChildren(); ++j)
            if (auto* channel = unknown_cast<ChannelComponent>(group->getChild(j)))
                inspector->addChannel(channel);
    }
}

// The arrangement is made even when the model has no transport, because the event list, time and
// menu code depends on it alone. Without a transport the tempo and time context steps are skipped.
void DAWClientComponent::addArrangement() {
    Component* transport = findChildComponent(String("transport"));
    if (!transport) debugWarning("Host client: the host model has no \"transport\"\n");
    arrangement = adopt(*this, makeRef<ArrangementComponent>(transport));
    if (!transport) return;
    if (IParameter* tempo = transport->findParameter("tempo")) {
        tempo->setFormatter(nullptr);
        tempo->setPrecision(kTempoSteps);
    }
    // The transport gets a plain pointer into the arrangement's time state, the same state that
    // handleTimePacket() and "UpdateTimeContext" feed. The arrangement must therefore not be
    // replaced or removed while the transport can still use that pointer.
    if (DAWTransport* mirror = DAWTransport::castFrom(transport->asUnknown()); mirror && arrangement)
        mirror->setTimeContext(&arrangement->getTimeState().getContext());
}

namespace {

// The order is that of the page constants, as the index of a title is also the value getPageForm()
// switches on: choosing "Transport" must give kTransportPage. A page added to kPageCount without a
// title here leaves a null pointer at the end of the array, which addPageList() would pass on.
constexpr const char* kPageTitles[DAWClientComponent::kPageCount] = {"Mixer", "Transport", "Show",
                                                                     "Commands"};

} // namespace

// Zero while there is no page list, which also makes getPageName() answer with an empty name for
// any index.
std::int32_t DAWClientComponent::countPages() const { return pageList ? kPageCount : 0; }

const char* DAWClientComponent::getPageName(std::int32_t index) const {
    return index >= 0 && index < countPages() ? kPageTitles[index] : "";
}

// Changing pages is nothing more than setting the list's value; the page view made in makeView()
// reads that value to choose its form. An index out of range is ignored.
void DAWClientComponent::showPage(std::int32_t index) {
    if (pageList && index >= 0 && index < kPageCount) pageList->setValue(Variant(index), true);
}

void DAWClientComponent::addPageList() {
    // A local list: the host never hears which page the window shows.
    pageList = getParams().addList(kPageList, kPageListTag);
    ObjectRef<IListParameter> list =
        pageList ? adoptRef(tz::queryInterface<IListParameter>(pageList)) : nullptr;
    if (!list) return;
    for (const char* title : kPageTitles)
        list->addString(String(title), -1);
    // Kept with the panel's stored state; a state without it shows the transport page.
    pageList->setDefault(Variant(static_cast<std::int32_t>(kTransportPage)));
    pageList->setValue(Variant(static_cast<std::int32_t>(kTransportPage)), false);
    pageList->setFlag(IParameter::kStorable, true);
}

// Pairs the name of a form with the object that controls it. The pair is empty for an unknown page
// and for a mixer or commands page whose component is missing. The show page's form depends on the
// document, so the answer for one page can change while the client runs.
DAWClientComponent::PageForm DAWClientComponent::getPageForm(std::int32_t page) const {
    switch (page) {
    case kMixerPage:
        if (DAWMixer* mixer = getMixer()) return {"DAWClient/Mixer", mixer->asUnknown()};
        break;
    case kTransportPage:
        return {"DAWClient/Transport", const_cast<DAWClientComponent*>(this)->asUnknown()};
    case kShowPage:
        // The show's own controls only while the host's document is a show: without it they bind to nothing.
        return {lookupComponent(String(kShowTransportPath)) ? kShowTransportForm : kSongTransportForm,
                const_cast<DAWClientComponent*>(this)->asUnknown()};
    case kCommandsPage:
        if (commands) return {"Commands", commands->asUnknown()};
        break;
    default:
        break;
    }
    return {};
}

tresult DAWClientComponent::initialize(IUnknown* context) {
    const tresult result = ControlPanel::initialize(context);
    // The ordinary screens first: the first perspective is the current one.
    if (IWorkspace* workspace = getWorkspace()) {
        workspace->addPerspective(ShowComponent::kOrdinaryPerspective);
        workspace->addPerspective(ShowComponent::kPerformancePerspective);
    }
    return result;
}

// Tries the panel's own switching views first, then a path to another component's view, then the
// base class. A switching view whose parameter or component is missing is not made here, and its
// name falls through to the later cases. Views come back detached, so the caller owns the
// reference.
IView* DAWClientComponent::makeView(const char* name, const Variant& data, const Rect& bounds) {
    TZ_ASSERT_MAIN_THREAD();
    // A null name is compared as an empty one, while the base class still receives the name as it
    // was passed.
    const std::string_view view = name ? name : "";
    // The views hold the client weakly: a window may outlive the connection.
    WeakRef<DAWClientComponent> self(this);
    if (view == kPageView && pageList) {
        return UserControl::make<FormSwitchView>(
                   pageList,
                   [self]() {
                       FormSwitchView::Choice choice;
                       if (DAWClientComponent* client = self.get()) {
                           // The page list was checked before this view was made and is not
                           // exchanged afterwards, so a living client is all that has to be tested
                           // here.
                           const PageForm page = client->getPageForm(client->pageList->getValue().asInt());
                           choice.form = page.form;
                           choice.controller.assign(page.controller);
                       }
                       return choice;
                   },
                   false)
            .detach();
    }
    if (view == kPerformanceLayer && show) {
        // The performance perspective covers the window with its own form while it is selected.
        return UserControl::make<FormSwitchView>(
                   show->getPerformanceMode(),
                   [self]() {
                       FormSwitchView::Choice choice;
                       // With the client gone, no workspace or another perspective selected, the
                       // choice stays empty and names no form.
                       DAWClientComponent* client = self.get();
                       IWorkspace* workspace = client ? client->getWorkspace() : nullptr;
                       const char* current = workspace ? workspace->getCurrentPerspective() : "";
                       if (current && std::strcmp(current, ShowComponent::kPerformancePerspective) == 0) {
                           // The show's own controls only while the host's document is a show.
                           choice.form = client->lookupComponent(String(kShowTransportPath))
                                             ? kPerformanceForm
                                             : kSongPerformanceForm;
                           choice.controller.assign(client->asUnknown());
                       }
                       return choice;
                   },
                   true)
            .detach();
    }
    if (view == kDialogLayer && dialog) {
        // The parameter is looked up again inside the callback instead of being captured, because
        // the view may outlive the dialog component that owns it.
        IParameter* active = dialog->findParameterByTag(ZadavuDialogComponent::kDialogActiveTag);
        if (!active) return nullptr;
        return UserControl::make<FormSwitchView>(
                   active,
                   [self]() {
                       FormSwitchView::Choice choice;
                       DAWClientComponent* client = self.get();
                       ZadavuDialogComponent* mirror = client ? client->getDialog() : nullptr;
                       IParameter* on =
                           mirror ? mirror->findParameterByTag(ZadavuDialogComponent::kDialogActiveTag)
                                  : nullptr;
                       if (on && on->getValue().asBool()) {
                           choice.form = kDialogForm;
                           // The controller of this form is the panel, whereas a form that
                           // beginDialog() creates itself is given the dialog component.
                           choice.controller.assign(client->asUnknown());
                       }
                       return choice;
                   },
                   true)
            .detach();
    }
    // "a/b/View": the view of the component at "a/b" (the show's lyrics display,
    // "ShowUI/Lyrics/LyricsDisplay"; the show page's key strip, "musicInput/KeyboardView").
    if (const auto slash = view.rfind('/'); slash != std::string_view::npos && slash > 0) {
        // The split is at the last slash: "ShowUI/Lyrics/LyricsDisplay" has it at position 13,
        // which gives the path "ShowUI/Lyrics" and the view "LyricsDisplay". A name whose only
        // slash is its first character, such as "/View", has no path and goes to the base class.
        const std::string path(view.substr(0, slash));
        const std::string last(view.substr(slash + 1));
        // A path that finds no component, or leads back to this panel, gives null and is not tried
        // on the base class.
        if (Component* owner = lookupComponent(String(path.c_str())); owner && owner != this)
            return owner->makeView(last.c_str(), data, bounds);
        return nullptr;
    }
    return ControlPanel::makeView(name, data, bounds);
}

// No pointer is kept, as the component is reached by its path when a view of it is asked for.
void DAWClientComponent::addMusicInput() { adopt(*this, makeRef<MusicInputComponent>()); }

// Fills the show's user interface completely before it joins the panel. The local references keep
// both components alive until then, and the pages are reached through ui, so their setup has to
// stay ahead of the moves at the end.
void DAWClientComponent::addShowPages() {
    ObjectRef<ShowComponent> madeShow = makeRef<ShowComponent>();
    ObjectRef<ShowUIComponent> ui = makeRef<ShowUIComponent>();
    adopt(*ui, makeRef<ShowSetListPage>());
    adopt(*ui, makeRef<ShowPlayersPage>());
    adopt(*ui, makeRef<ShowPlayerPatchSelector>(ui.get()));
    adopt(*ui, makeRef<PagesComponent>(String("PerformancePages"), true, true));
    if (Component* lyrics = adopt(*ui, makeRef<ShowLyricsPage>())) {
        if (LyricsDisplaySetup* setup = adopt(*lyrics, makeRef<LyricsDisplaySetup>())) {
            ITheme* theme = getApplicationTheme();
            setup->applyTextColors(theme ? theme->getStyle(LyricsDisplaySetup::kStyleName) : nullptr);
            setup->setDisplayFontSize(48);
            if (IParameter* centred = setup->findParameterByTag(LyricsDisplaySetup::kDisplayCenteredTag))
                centred->setValue(Variant(1), true);
        }
    }
    ParamContainer& params = ui->getParams();
    // The alias is created here without a target, since the show has not been adopted yet; the
    // last line of this method binds it to the show's own parameter. If the panel refuses the
    // show, it remains unbound.
    IAliasParameter* performanceMode =
        params.addAlias(ShowComponent::kPerformanceMode, ShowComponent::kPerformanceModeTag);
    setStorable(params.addParam("showTimeTotal", 101));
    setStorable(params.addParam("showSetList", 102));
    ui->setClient(this);
    if (LyricsDisplaySetup* setup = findLyricsDisplaySetup(ui.get()))
        setup->setDisplayFontSize(kLyricsFontSize);

    // The references are moved away in these two calls, so madeShow and ui are empty afterwards
    // and must not be used below.
    show = adopt(*this, std::move(madeShow));
    showUI = adopt(*this, std::move(ui));
    if (performanceMode && show) performanceMode->setOriginal(show->getPerformanceMode());
}

// ---- packets ------------------------------------------------------------------------------------------

// ---- idle schedule -------------------------------------------------------------------------------------

tresult DAWClientComponent::queryInterface(const UID& iid, void** out) {
    if (out && iid == IIdleTask::iid) {
        // The reference handed out is counted on the panel, which is also where
        // IdleSchedule::release() gives it back.
        retain();
        *out = static_cast<IIdleTask*>(idleSchedule.get());
        return kResultOk;
    }
    return Implements<ControlPanel, IWindowPages>::queryInterface(iid, out);
}

// The tick at which the next idle step is wanted. Zero, a tick already past, asks for one at once:
// while not synchronised, with a packet unseen or with a meter still moving. Otherwise it is the
// earliest of the next keep-alive, the end of the last edit's hold-off and the drop line's due
// time. Supposing an interval of 1000 and a hold-off of 500, a keep-alive at 10000 and an edit at
// 10200 give min(11000, 10700) = 10700, unless the drop line is due sooner.
std::int64_t DAWClientComponent::getNextIdleDue() const {
    TZ_ASSERT_MAIN_THREAD();
    if (getSyncState() != kSynchronized || packetUnseen || anyMeterRampMoves()) return 0;
    std::int64_t due = getLastKeepAlive() + kKeepAliveInterval;
    const RecentEdits& edits = getRecentEdits();
    if (edits.count() > 0) {
        const std::int64_t heldOffUntil = edits.at(edits.count() - 1).tick + RecentEdits::kHoldOffTime;
        // An edit counts until an idle step has run after its hold-off ended. With an end at
        // 10700, a step at 10700 still leaves it counted and a step at 10701 drops it. Without
        // this test an old edit would keep the due time in the past and idle steps would follow
        // one another without pause.
        if (heldOffUntil >= lastIdleStep) due = std::min(due, heldOffUntil);
    }
    return std::min(due, getDropLine().nextDue());
}

void DAWClientComponent::onIdle() {
    // Cleared before the base class does its work, so a packet that comes in during the step is
    // marked anew and not lost.
    packetUnseen = false;
    lastIdleStep = getTicks();
    ControlPanel::onIdle();
}

// Looks at the visible channels only, and stops at the first ramp that is neither off nor idle.
// getNextIdleDue() asks this last, so the walk is saved whenever a cheaper test already calls for
// a step.
bool DAWClientComponent::anyMeterRampMoves() const {
    for (const WeakRef<DAWChannelGroup>& group : groups) {
        const DAWChannelGroup* channels = group.get();
        for (std::int32_t i = 0; channels && i < channels->visibleCount(); ++i)
            if (const DAWChannel* channel = channels->channelAt(i))
                for (std::int32_t meter = 0; meter < DAWChannel::kMeterChannels; ++meter) {
                    const std::int32_t state = channel->getRamp(meter).getState();
                    if (state != ParamRamp::kOff && state != ParamRamp::kIdle) return true;
                }
    }
    return false;
}

// Called by the packet handlers of this class. Until the client is synchronised the mark alone is
// enough, because getNextIdleDue() then returns 0 anyway. Afterwards the first packet posts one
// idle step, and those that follow before its delivery share it: ten packets in a row cause one
// post.
void DAWClientComponent::packetCame() {
    packetUnseen = true;
    if (idlePosted || getSyncState() != kSynchronized) return;
    // Posted at most once at a time: after it was delivered, the same message goes again.
    IMessage& message = ReusableMessage::take(idleMessage, "idleAfterPackets");
    message.retain(); // the handler's, which it takes over
    idlePosted = true;
    ZorvGetSignalHandler().postMessage(idleMailbox.get(), &message, 0);
}

void DAWClientComponent::handleParameterPacket(const void* packet, std::size_t length) {
    // The base class goes first, so packetCame() judges the synchronisation state as this packet
    // has left it.
    ControlPanel::handleParameterPacket(packet, length);
    packetCame();
}

void DAWClientComponent::handleAttributeMessage(const void* packet, std::size_t length) {
    ControlPanel::handleAttributeMessage(packet, length);
    packetCame();
}

// ---- packets of the host --------------------------------------------------------------------------------

void DAWClientComponent::handleMeterPacket(const void* packet, std::size_t length) {
    TZ_ASSERT_MAIN_THREAD();
    packetCame();
    // Targets are gathered afresh for each packet, since groups and activity may have gone in the
    // meantime; a missing one is passed as null.
    MeterTargets targets;
    for (std::int32_t i = 0; i < kGroupCount; ++i)
        targets.groups[static_cast<std::size_t>(i)] = getGroup(i);
    targets.activity = activity.get();
    // Made with the first meter packet and used again for later ones, which spares an allocation
    // per packet.
    if (!meterRecord) meterRecord = std::make_unique<MeterPacket>();
    applyMeterBytes(packet, length, *meterRecord, targets);
}

void DAWClientComponent::handleEventListPacket(const void* packet, std::size_t length) {
    TZ_ASSERT_MAIN_THREAD();
    packetCame();
    // Without an arrangement the data is dropped, yet the packet has still been counted as unseen
    // above.
    if (arrangement) arrangement->getDataModel().handleEventListPacket(packet, length);
}

void DAWClientComponent::handleTimePacket(const void* packet, std::size_t length) {
    TZ_ASSERT_MAIN_THREAD();
    packetCame();
    if (arrangement) arrangement->getTimeState().onTimePacket(packet, length);
}

// ---- messages -----------------------------------------------------------------------------------------

void DAWClientComponent::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    if (isMessage(message, MenuParam::kExtendMenu)) {
        // The request must come from the marker list itself, as other menus can send the same
        // message, and the argument count is checked before the first argument is read.
        if (!markerList || !isSameObject(subject, markerList) || message.getArgCount() < 1) return;
        if (auto menu = adoptRef(tz::queryInterface<IMenu>(message.getArg(0).asUnknown())))
            fillMarkerMenu(*menu);
        return;
    }
    // Stays null when the message carries no attributes; the branches that need them then do
    // nothing.
    auto attributes = adoptRef(tz::queryInterface<IAttributes>(&message));
    if (isMessage(message, "AdviseCommands")) {
        if (attributes && commands) commands->adoptHostCommands(*attributes);
        return;
    }
    // Both messages set one parameter: "BeginProgress" makes it true and "EndProgress" false.
    if (isMessage(message, "BeginProgress") || isMessage(message, "EndProgress")) {
        if (dialog)
            dialog->setValue(ZadavuDialogComponent::kProgressActiveTag,
                             Variant(isMessage(message, "BeginProgress")));
        return;
    }
    if (isMessage(message, "BeginDialog")) {
        if (attributes) beginDialog(*attributes);
        return;
    }
    if (isMessage(message, "EndDialog")) {
        endDialog();
        return;
    }
    if (isMessage(message, "UpdateTimeContext")) {
        if (attributes && arrangement) arrangement->getTimeState().applyTimeContext(attributes.get());
        return;
    }
    ControlPanel::notify(subject, message);
}

// Reads the host's description in full before touching the dialog component, so one that cannot be
// read leaves the present dialog as it was. The texts and buttons are then mirrored in the
// component's parameters, and the dialog appears either as a form of the theme or through the
// dialog layer.
void DAWClientComponent::beginDialog(const IAttributes& message) {
    if (!dialog) return;
    // The description reads everything but the view: a host names a form of our theme, never an object.
    Attributes description;
    String viewForm;
    for (std::int32_t i = 0; i < message.countAttributes(); ++i) {
        MutableCString key;
        Variant value;
        if (!message.getAttributeName(key, i) || !message.getAttributeValue(value, i)) continue;
        if (key == MutableCString("view")) {
            // A view attribute that is not a string is dropped like a missing one, and the dialog
            // then appears in the mirror.
            if (value.isString()) viewForm = value.asString();
            continue;
        }
        description.setAttribute(key.str(), value);
    }
    auto alert = makeRef<AlertDescription>();
    if (std::string why; !alert->readAttributes(description, why)) {
        PacketDrops::report("Host client: a dialog description that does not read was ignored: %s",
                            why.c_str());
        return;
    }
    String title = alert->getTitle();
    String text = alert->getText();
    // For types other than 0, a lone title is shown as the text: title "Saved" with an empty text
    // becomes an empty title and the text "Saved". The swap affects the mirrored copies alone; a
    // view dialog below still takes its title from the description.
    if (alert->getType() != 0 && text.isEmpty()) std::swap(title, text);
    dialog->setText(ZadavuDialogComponent::kDialogTitleTag, title);
    dialog->setText(ZadavuDialogComponent::kDialogTextTag, text);
    // All buttons are written, the empty ones too, so that no title from an earlier dialog
    // remains. A button without a title is disabled.
    for (std::int32_t i = 0; i < IAlertDescription::kButtons; ++i) {
        const String& button = alert->getButtonTitle(i);
        dialog->setText(ZadavuDialogComponent::kFirstButtonTitleTag + i, button);
        if (IParameter* push = dialog->findParameterByTag(ZadavuDialogComponent::kFirstButtonPushTag + i))
            push->setEnabled(!button.isEmpty());
    }
    dialog->setButtons(!alert->getButtonTitle(1).isEmpty(), !alert->getButtonTitle(2).isEmpty());

    // Becomes true only after the whole chain has succeeded: type 2, a form name, a theme that has
    // the form, a builder and a view. A failure at any step leads to the mirror instead, so the
    // host's question is not lost.
    bool shownAsView = false;
    if (alert->getType() == 2 && !viewForm.isEmpty()) {
        // Only a form of the application's own theme is made; any other name shows the mirror instead.
        MutableCString form(viewForm);
        ITheme* theme = getApplicationTheme();
        if (theme && theme->hasForm(form.str())) {
            if (ObjectRef<IDialogBuilder> builder = createDialogBuilder()) {
                auto view = adoptRef(theme->createView(form.str(), dialog->asUnknown()));
                if (view) {
                    dialog->setViewDialogOpen(true);
                    // Titled as the host titles it; the text is the form's to show.
                    const String dialogTitle = alert->getTitle();
                    // The dialog runs on its own: this method neither waits for it nor keeps the
                    // operation, which is released at the end of the block.
                    auto operation = adoptRef(builder->runDialogAsync(view.get(), dialogTitle.getText(),
                                                                      IDialogBuilder::kCloseButton));
                    shownAsView = true;
                }
            }
        }
    }
    // This parameter drives the dialog layer, whose callback in makeView() chooses kDialogForm
    // while it is true.
    if (!shownAsView) dialog->setValue(ZadavuDialogComponent::kDialogActiveTag, Variant(1));
    auto changed = makeRef<Message>(MessageID::kPropertyChanged);
    dialog->signal(*changed);
}

// Undoes both ways of showing a dialog without asking which one was used. An open alert is closed
// even when there is no dialog component.
void DAWClientComponent::endDialog() {
    IAlertService& alerts = ZorvGetAlertService();
    if (IAlertBox* open = alerts.findAlert(IAlertBox::kOpen)) alerts.closeAlert(open, 0);
    if (!dialog) return;
    dialog->setViewDialogOpen(false);
    dialog->setValue(ZadavuDialogComponent::kDialogActiveTag, Variant(0));
    // The signal is deferred, so the message must outlive this call; detach() hands its reference
    // over. beginDialog() signals directly and can keep its message in a local reference.
    dialog->deferSignal(makeRef<Message>(MessageID::kChanged).detach());
}

// Runs when the marker list asks for its menu to be extended, so the entries come from the data
// model as it is at that moment. Without a command component the marker handler is null; without
// an arrangement the menu stays as it came.
void DAWClientComponent::fillMarkerMenu(IMenu& menu) const {
    if (!arrangement) return;
    ICommandHandler* markerHandler = commands ? commands->getCommandHandler() : nullptr;
    fillSongMenu(menu, arrangement->getDataModel(), markerHandler,
                 static_cast<ICommandHandler*>(arrangement));
}

void DAWClientComponent::onPartSynchronized(const String& oldPath, const UID& classId) {
    ControlPanel::onPartSynchronized(oldPath, classId);
    if (!(oldPath == String("show"))) return;
    // The show came or went: the show page chooses its form again.
    if (auto pages = adoptRef(tz::queryInterface<ISubject>(pageList)))
        pages->deferSignal(makeRef<Message>(MessageID::kChanged).detach());
    if (!arrangement) return;
    // Looked up anew on each arrival, because the set list belongs to the part that was just
    // synchronised. When nothing is found at its path there is nothing to connect.
    if (auto* setList = unknown_cast<DAWSetListComponent>(
            asUnknownOf(lookupComponent(String(DAWSetListComponent::kPath)))))
        setList->setDataModel(&arrangement->getDataModel());
}

DAWClientComponent* DAWClientComponent::castFrom(IUnknown* object) {
    return unknown_cast<DAWClientComponent>(object);
}

} // namespace tz

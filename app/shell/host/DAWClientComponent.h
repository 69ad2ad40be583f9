// DAWClientComponent: the client root of one host connection. It mirrors the host's tree from the host
// model, wires the mixer's channels into the channel inspector, adds the local components the views need
// (arrangement, music input, command bar, dialog mirror, show and show pages) and takes the host's
// application packets and messages.
#pragma once

#include "foundation/objects/core/WeakRef.h"
#include "platform/gui/commands/ScreenshotMode.h"
#include "zadavu/client/ControlPanel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tz {

class ArrangementComponent;
class CommandComponent;
class DAWChannelGroup;
class DAWMixer;
class DAWTransport;
class IAttributes;
class IMenu;
class MessageAttributes;
class ReusableMessage;
struct MeterPacket;
class ShowComponent;
class ShowUIComponentBase;
class UniversalComponentBuilder;
class ZadavuDialogComponent;

/** Its window's pages are the window's pages to whoever pictures them (IWindowPages). */
class DAWClientComponent : public Implements<ControlPanel, IWindowPages> {
    DECLARE_CLASS(DAWClientComponent, ControlPanel)
public:
    static constexpr const char* kFormName = "DAWClient/DAWClient";
    static constexpr const char* kWorkspaceName = "DAWClient";
    static constexpr const char* kTemplateName = "Corvane";
    static constexpr const char* kClientOption = "surround";
    static constexpr std::int32_t kGroupCount = 5;
    /** The mixer's groups in the order of the meter records' group numbers. */
    static constexpr const char* kGroupNames[kGroupCount] = {"input", "channel", "sub", "main", "listen"};
    static constexpr std::int32_t kMarkerListTag = 100;
    static constexpr const char* kMarkerList = "markerList";
    /** The window's page buttons: the list of pages and the page shown. */
    static constexpr const char* kPageList = "page";
    static constexpr std::int32_t kPageListTag = 101;
    enum Page : std::int32_t { kMixerPage, kTransportPage, kShowPage, kCommandsPage, kPageCount };
    /** Views of the window's form this client makes: the chosen page, the performance screen's layer
        (shown while its perspective is selected) and the dialog mirror's layer. */
    static constexpr const char* kPageView = "PageView";
    static constexpr const char* kPerformanceLayer = "PerformanceLayer";
    static constexpr const char* kDialogLayer = "DialogLayer";
    static constexpr const char* kDialogForm = "DAWClient/Dialog";
    /** The show page's forms: the show's transport while the host's document is a show, else the song's. */
    static constexpr const char* kShowTransportPath = "show/transport";
    static constexpr const char* kShowTransportForm = "Show/Transport";
    static constexpr const char* kSongTransportForm = "Show/SongTransport";
    /** The performance screen's forms: with the show's parts while the host's document is a show. */
    static constexpr const char* kPerformanceForm = "DAWShowPerformance";
    static constexpr const char* kSongPerformanceForm = "DAWShowPerformance/Song";
    static constexpr std::int32_t kTempoSteps = 390;
    /** The lyrics setup's font size after the show pages are built. */
    static constexpr float kLyricsFontSize = 30;

    /** Builds the host client's whole tree (see the class comment). Each step that needs a part of the
        mirrored tree skips itself, with a warning, when the model did not give it. Main thread. */
    DAWClientComponent();
    /** The same over another builder's model (a model without the template builds no mirrored tree). */
    explicit DAWClientComponent(UniversalComponentBuilder& builder);
    ~DAWClientComponent() override;

    /** A new host client with its own tree (its references point into its own tree), with this one's form,
        workspace and client options. */
    Object* clone() const override;
    /** Its children and parameters are found as Component finds them, which a subclass cannot change (the
        lookups are final here): a peer path from the client's root keeps its answer. */
    bool hasPlainLookups() const override { return true; }
    IObjectNode* findChildNode(const String& name) const final { return ControlPanel::findChildNode(name); }
    ObjectNode* findChild(const String& name) const final { return ControlPanel::findChild(name); }
    IParameter* findParameter(const char* name) const final { return ControlPanel::findParameter(name); }

    /** The child "mixer" when it is a DAWMixer, or null. */
    DAWMixer* getMixer() const;
    /** The group of a meter record's group number (0 "input" to 4 "listen"), or null. */
    DAWChannelGroup* getGroup(std::int32_t index) const;
    ArrangementComponent* getArrangement() const { return arrangement; }
    CommandComponent* getCommands() const { return commands; }
    ZadavuDialogComponent* getDialog() const { return dialog; }
    Component* getActivity() const { return activity.get(); }
    ShowComponent* getShow() const { return show; }
    ShowUIComponentBase* getShowUI() const { return showUI; }

    // ---- idle schedule ----
    /** Also answers IIdleTask for whoever gives the panel its idle passes (the control-panel item): its
        getNextDue is getNextIdleDue, its onIdle the panel's idle(). */
    tresult queryInterface(const UID& iid, void** out) override;
    /** The tick from which the idle step has work: at once while not synchronised, while a meter ramp
        moves, or while a packet waits that no step has seen; else the end of the newest edit's hold-off
        when it comes after the last step (a value held off waits for it), the next keep-alive, or the
        line of the refused packets kept for it. */
    std::int64_t getNextIdleDue() const;
    /** The idle step; what came before it counts as seen. */
    void onIdle() override;

    // ---- packets of the host ----
    /** 'MB', 'MS', 'MR': levels, gain reduction and host activity (records that do not read are dropped). */
    void handleMeterPacket(const void* packet, std::size_t length) override;
    /** 'BO': the song's lists, into the arrangement's data model. */
    void handleEventListPacket(const void* packet, std::size_t length) override;
    /** 'TC': the transport's times, into the arrangement's time state. */
    void handleTimePacket(const void* packet, std::size_t length) override;
    /** Parameter packets and messages as the control panel takes them, each followed by an idle step. */
    void handleParameterPacket(const void* packet, std::size_t length) override;
    void handleAttributeMessage(const void* packet, std::size_t length) override;

    // ---- messages of the host ----
    /** "AdviseCommands", "BeginProgress", "EndProgress", "BeginDialog", "EndDialog", "UpdateTimeContext",
        and "extendMenu" of "markerList"; any other message as the control panel handles it. */
    void notify(ISubject* subject, IMessage& message) override;
    /** A rebuilt "show" gives its set list the arrangement's data model. */
    void onPartSynchronized(const String& oldPath, const UID& classId) override;

    void beginDialog(const IAttributes& message);
    void endDialog();
    /** The markers and arranger sections of the data model as command items of menu, by start. */
    void fillMarkerMenu(IMenu& menu) const;

    /** The list of pages (its value the page shown), or null. */
    IParameter* getPageList() const { return pageList; }

    std::int32_t countPages() const override;
    const char* getPageName(std::int32_t index) const override;
    void showPage(std::int32_t index) override;
    /** The form of a page and its controller; an empty form for a page out of range or whose component
        the host model did not give. */
    struct PageForm {
        const char* form = "";
        IUnknown* controller = nullptr;
    };
    PageForm getPageForm(std::int32_t page) const;
    /** "PageView" and "DialogLayer" (see kPageView); any other name as the control panel makes it. */
    /** The ControlPanel initialize, then the workspace's perspectives "DAWClient" (current) and
        "DAWShowPerformance". */
    tresult initialize(IUnknown* context) override;
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;

    static DAWClientComponent* castFrom(IUnknown* object);

private:
    class IdleSchedule;
    class IdleMailbox;

    std::unique_ptr<IdleSchedule> idleSchedule;
    ObjectRef<IdleMailbox> idleMailbox;     // posted to after a packet; let go of the panel when it goes
    ObjectRef<ReusableMessage> idleMessage; // what is posted to it, made once
    bool packetUnseen = false;              // a packet came after the last idle step
    bool idlePosted = false;
    std::int64_t lastIdleStep = 0;
    std::array<WeakRef<DAWChannelGroup>, kGroupCount> groups;
    std::unique_ptr<MeterPacket> meterRecord;    // the last meter record read: made once, not for each
    ArrangementComponent* arrangement = nullptr; // a child
    CommandComponent* commands = nullptr;        // a child
    ZadavuDialogComponent* dialog = nullptr;     // a child
    WeakRef<Component> activity;                 // in the mirrored tree
    ShowComponent* show = nullptr;               // a child
    ShowUIComponentBase* showUI = nullptr;       // a child
    IParameter* markerList = nullptr;            // the container holds it
    IParameter* pageList = nullptr;              // the container holds it

    void buildMirror(UniversalComponentBuilder& builder);
    void wireMixer();
    void addArrangement();
    void addMusicInput();
    void addShowPages();
    void addPageList();
    /** A packet came: an idle step follows on the main thread's next turn, so what it changed is shown
        without waiting for an idle pass of the run loop. */
    void packetCame();
    bool anyMeterRampMoves() const;
};

} // namespace tz

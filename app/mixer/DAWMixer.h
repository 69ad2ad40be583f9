// DAWMixer: the client's mirror of the host's mixer, with its local options and channel focus, and the hub
// the other mixer classes find through the tree (selected slot, editor request, pan-effect editor). Also the
// helpers every mixer class uses: findMixer, sendHostCommand and the process-wide channel palette.
#pragma once

#include "foundation/objects/core/WeakRef.h"
#include "framework/application/components/Component.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Result.h"
#include "zadavu/core/ZadavuComponent.h"

#include <cstdint>

namespace tz {

class ChannelInspector;
class DAWChannel;
class DAWDeviceSlot;
class IListParameter;
class IObjectNode;

class DAWMixer final : public ZadavuComponent {
    DECLARE_CLASS(DAWMixer, ZadavuComponent)
public:
    /** The local pan-effect switch, never sent to the host. */
    static constexpr std::int32_t kShowPanEffectEditorTag = static_cast<std::int32_t>(fourCC("pfxe"));
    static constexpr std::int32_t kDefaultMacroEditTag = 8; // the channel's "edit"
    /** The item-model interface whose getObject answers a group's model. */
    static const UID kItemModelIID;

    class OptionsComponent;

    /** Empty name (the builder gives the model's); adds "options", "ChannelInspector" and
        "showPanEffectEditor". */
    explicit DAWMixer(const String& name = String());
    /** The ZadavuComponent part and the six fields; no children of its own. */
    DAWMixer(const DAWMixer& other);
    DAWMixer& operator=(const DAWMixer&) = delete;
    ~DAWMixer() override;

    Object* clone() const override;

    /** "focusPanner": the pan-effect target (null when none); other names as by Component. */
    IObjectNode* findChildNode(const String& name) const override;
    /** Every name but "focusPanner" is found by Component's lookup, and parameters are (the class is
        final): a peer path through the mixer to a channel keeps its answer. */
    bool findsChildPlainly(const String& name) const override;
    bool findsParametersPlainly() const override { return true; }
    /** For the item-model interface: the item model of the direct child named by the text before the
        first "." when it is a channel group, else null. Other interfaces as by Component. */
    IUnknown* getObject(const char* name, const UID& iid) override;
    using Component::getObject;
    /** "showPanEffectEditor" at 0 clears the target; every other change goes up. True. */
    bool paramChanged(IParameter* parameter) override;
    /** "deselectSlot"; else Component's. */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;
    /** "PanEffectEditor": the place of the target's pan-effect editor on the page; else none. */
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;

    /** Deselects the client's selected slot: an insert closes its host editor, a send or cue-mix slot
        leaves its channel's slot inspector. */
    void deselectSlot();
    /** The panner whose pan-effect editor is shown; "showPanEffectEditor" follows, without update, and is
        enabled only while there is one: the switch can close the editor, not open one. */
    void setPanEffectTarget(Component* target);
    Component* getPanEffectTarget() const { return panEffectTarget; }

    std::int32_t getMacroEditTag() const { return macroEditTag; }
    void setMacroEditTag(std::int32_t tag) { macroEditTag = tag; }
    bool isEditorRequested() const { return editorRequested; }
    void setEditorRequested(bool state) { editorRequested = state; }
    DAWDeviceSlot* getSelectedSlot() const { return selectedSlot; }
    void setSelectedSlot(DAWDeviceSlot* slot) { selectedSlot = slot; }

    OptionsComponent* getOptions() const { return options; }
    /** The client's channel focus (the host connection hands it to the child "focus"). */
    ChannelInspector* getInspector() const { return inspector; }
    /** The inspector's focus channel when it is a DAWChannel, else null. */
    DAWChannel* getFocusChannel() const;
    IParameter* getShowPanEffectEditor() const { return showPanEffectEditor; }

    /** Clears the slot inspector of every channel of the focus list that shows a device slot. */
    void clearDeviceInspectors();
    /** inspector->setFocusChannel (channel). */
    static void setInspectorFocus(ChannelInspector* inspector, DAWChannel* channel);
    /** The DAWMixer behind any interface of an object, or null. */
    static DAWMixer* castFrom(IUnknown* object);

private:
    std::int32_t macroEditTag = kDefaultMacroEditTag;
    bool editorRequested = false;
    DAWDeviceSlot* selectedSlot = nullptr; // not owned; cleared by deselectSlot
    OptionsComponent* options = nullptr;   // a child
    ChannelInspector* inspector = nullptr; // a child
    Component* panEffectTarget = nullptr;  // not owned
    IParameter* showPanEffectEditor = nullptr;
};

/** How the mixer page shows channels (types and view mode), the host's cue-mix outputs and its
    "colorizeChannels" option. A local child "options" of the mixer. */
class DAWMixer::OptionsComponent : public Component {
    DECLARE_CLASS(OptionsComponent, Component)
public:
    static constexpr std::int32_t kChannelTypesTag = 100;
    static constexpr std::int32_t kChannelViewModeTag = 101;
    static constexpr std::int32_t kEmptyNoteTag = 102;

    enum ChannelType : std::int32_t { kChannels = 0, kInputs = 1, kOutputs = 2 };
    enum ViewMode : std::int32_t { kFader = 0, kInserts = 1, kPost = 2, kSends = 3, kCueMix = 4 };

    OptionsComponent();
    OptionsComponent(const OptionsComponent&) = delete;
    OptionsComponent& operator=(const OptionsComponent&) = delete;
    ~OptionsComponent() override;

    /** Finds "cuemixrouter" and the host's "options" below the root, observes the outputs' labels and
        "colorizeChannels", gives "channelColors" the channel palette when it has none. */
    tresult initialize(IUnknown* context) override;
    tresult terminate() override;
    /** "changed" of "colorizeChannels": every attached colourised view refreshes; of a channel group: the
        empty note follows; of a label: the cue-mix list is rebuilt. */
    void notify(ISubject* subject, IMessage& message) override;
    /** "channelTypes" corrects "channelViewMode" (with notification); both update the empty note. False:
        never consumed. */
    bool paramChanged(IParameter* parameter) override;
    /** "hasCueMix"; else Component's. */
    bool getProperty(Variant& value, const char* name) const override;

    /** The host's "colorizeChannels" is on (false without it). */
    bool isColorizeChannels() const;
    /** The cue-mix output labels up to the first empty one; then "propertyChanged". */
    void updateCueMixSlotList();

    /** "emptyNote" says what the page cannot show: no channels of the chosen kind, or nothing of the
        chosen view mode on them (no inserts, post-fader inserts, sends or cue mix); empty otherwise. */
    void updateEmptyNote();
    IParameter* getEmptyNote() const { return emptyNote; }

    /** The view mode that channel type allows for mode (Fader is always kept). */
    static std::int32_t constrainViewMode(std::int32_t channelType, std::int32_t mode);

    IParameter* getChannelTypes() const { return channelTypes; }
    IParameter* getChannelViewMode() const { return channelViewMode; }
    IParameter* getCueMixSlotList() const { return cueMixSlotList; }
    Component* getCueMixRouter() const { return cueMixRouter; }

private:
    Component* cueMixRouter = nullptr; // the host's, found at initialize
    IListParameter* cueMixList = nullptr;
    IParameter* colorizeParam = nullptr; // the host's, observed between initialize and terminate
    IParameter* channelTypes = nullptr;
    IParameter* channelViewMode = nullptr;
    IParameter* cueMixSlotList = nullptr;
    IParameter* emptyNote = nullptr;
    bool observing = false;
    /** The mixer's groups "channel", "input" and "sub", observed between initialize and terminate. */
    WeakRef<Component> groups[3];

    void observeLabels(bool state);
    void observeGroups(bool state);
};

/** The colour palette the channels' "color" parameters share: made with createColorPalette and filled once
    from the theme's "ChannelPalette". Main thread. */
class ChannelPalette {
public:
    /** The palette (no new reference), made on the first call; null when no palette class is there. */
    static IUnknown* get();
    /** Drops the palette (the framework's shut-down does it; tests may). */
    static void reset();
};

/** The mixer of component's tree: the root's child "mixer" when it is a DAWMixer, else null. */
DAWMixer* findMixer(IObjectNode* component);

/** The node a path from the host names below the root of component's tree: only descending paths (no
    empty, "." or ".." segment) resolve, so nothing outside the connection's tree is reached. Null for an
    empty path, a root that is no remote component, or a path that names nothing. */
IObjectNode* lookupHostPath(IObjectNode* component, const String& path);

/** Sends the message "InvokeCommand" ("url" the component's path, "commandCategory", "commandName") as a
    'JM' packet through the client root of component's tree. False, and nothing sent, outside a client
    tree or when the connection refuses it. */
bool sendHostCommand(IObjectNode* component, const char* category, const char* name);

} // namespace tz

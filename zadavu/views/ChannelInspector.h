// ChannelInspector: which channel of a mirrored mixer has the focus. It offers the focused channel as the
// child "focusChannel", steps the focus by the commands "Channel"/"Previous" and "Channel"/"Next", follows
// the host's channel selection both ways, and keeps linked inspectors in step. A local component: nothing
// of it goes to the host.
#pragma once

#include "framework/application/components/Component.h"
#include "platform/base/Result.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <vector>

namespace tz {

class ChannelComponent;
class IParameter;
class ListParam;

/** Main thread only. The owner fills it with addChannel once the channels are known. */
class ChannelInspector : public Component {
    DECLARE_CLASS(ChannelInspector, Component)
public:
    static constexpr std::int32_t kFocusTag = static_cast<std::int32_t>(fourCC("focr"));
    static constexpr const char* kFocusChannel = "focusChannel";
    static constexpr const char* kPreviousChannel = "previousChannel";
    static constexpr const char* kNextChannel = "nextChannel";
    static constexpr const char* kFocusPrefix = "focus.";
    static constexpr const char* kCategory = "Channel";

    /** Makes "focusChannel" (a list of channels), "previousChannel" and "nextChannel" (commands). */
    explicit ChannelInspector(const String& name = String());
    /** The focused channel, the list's entries and the focus toggles; no linked inspectors. */
    ChannelInspector(const ChannelInspector& other);
    ChannelInspector& operator=(const ChannelInspector&) = delete;
    /** Stops observing its channels and linked inspectors, then tells its observers "destroyed". */
    ~ChannelInspector() override;

    Object* clone() const override;

    /** Declares "Channel"/"Previous" and "Channel"/"Next" in the process's command list, once per process.
        A start-up call: the application declares the listed commands before any inspector exists. */
    static void declareCommands();

    // ---- filling ----

    /** Observes the channel, appends it to the focus list and makes its focus toggle: a parameter named
        "focus." and the channel's unique name, tag 'focr'. The toggle (no new reference), or null for a
        null channel. */
    IParameter* addChannel(ChannelComponent* channel);
    /** Keeps other in step with this inspector (one way): it is linked and observed. Call it both ways
        for two inspectors that follow each other. */
    void addLinkedInspector(ChannelInspector* other);
    void removeLinkedInspector(ChannelInspector* other);

    // ---- the focus ----

    /** Moves the focus (null: none): the old toggle off, the new one on, the list selects the channel,
        linked inspectors that list it follow, the channel is scrolled into view (makeVisible);
        "propertyChanged" at once. Nothing when it already has it. */
    void setFocusChannel(ChannelComponent* channel);
    ChannelComponent* getFocusChannel() const {
        TZ_ASSERT_MAIN_THREAD();
        return focusedChannel;
    }
    /** The entries of the focus list (its maximum plus 1). */
    std::int32_t countChannels() const;
    /** The channel at index of the focus list, or null. */
    ChannelComponent* getChannel(std::int32_t index) const;
    /** The index of channel in the focus list, or -1. */
    std::int32_t indexOfChannel(const ChannelComponent* channel) const;
    IParameter* getFocusList() const;
    /** The focus toggle at index, or null. */
    IParameter* getFocusParam(std::int32_t index) const TZ_REQUIRES(theMainThread);
    std::int32_t countFocusParams() const TZ_REQUIRES(theMainThread) {
        return static_cast<std::int32_t>(focusParams.size());
    }
    const std::vector<ChannelInspector*>& getLinkedInspectors() const TZ_REQUIRES(theMainThread) {
        return linkedInspectors;
    }

    // IObjectNode: "focusChannel" the focused channel, "chN" the channel at index N; else the base's.
    IObjectNode* findChildNode(const String& name) const override;
    // Scripting: "hasChannel", "numChannels"; "focusChannel" settable to a short name.
    bool getProperty(Variant& value, const char* name) const override;
    bool setProperty(const char* name, const Variant& value) override;
    // ICommandReceiver: "Channel" always, other categories while it has children.
    bool checkCommandCategory(const CommandRequest& command) override;
    bool interpretCommand(const CommandRequest& command) override;
    // IParamListener: the focus list and the focus toggles.
    bool paramChanged(IParameter* parameter) override;
    // Observer: channels' "selectionChanged" and "nameChanged", linked inspectors' "propertyChanged" and
    // "destroyed".
    void notify(ISubject* subject, IMessage& message) override;

    /** The handler of both command rows: steps the focus without wrapping. */
    bool onStepFocus(const CommandRequest& command);

    static ChannelInspector* castFrom(IUnknown* object);
    static Object* makeDefault();

private:
    std::vector<ChannelInspector*> linkedInspectors TZ_GUARDED_BY(theMainThread); // observed, not retained
    ChannelComponent*
        focusedChannel TZ_GUARDED_BY(theMainThread) = nullptr; // not retained; the list holds it
    ListParam* focusList = nullptr;
    std::vector<IParameter*> focusParams TZ_GUARDED_BY(theMainThread); // the container holds them

    bool isLinked(const ChannelInspector* other) const TZ_REQUIRES(theMainThread);
};

} // namespace tz

// DAWSectionList "Sections" and DAWSection: the arranger sections of the current set-list item as client
// components, with the flags the show views draw (playing now, chosen jump target, next to play) and the
// "locate" method that asks the host to jump to a section.
#pragma once

#include "foundation/objects/core/WeakRef.h"
#include "framework/application/components/Component.h"

#include <cstdint>

namespace tz {

class DAWDataModel;
class DAWSetListItemComponent;
class DAWShowTransport;
struct TimeEntry;

class DAWSection : public Component {
    DECLARE_CLASS(DAWSection, Component)
public:
    enum Tag : std::int32_t {
        kTitleTag = 100,
        kPlaybackModeTag = 101,
        kColorTag = 102,
        kIsCurrentTag = 103,
        kIsJumpTargetTag = 104,
        kIsNextTag = 105,
        kRepeatCountTag = 107,
    };
    enum PlaybackMode : std::int32_t { kContinue = 0, kStop = 1, kLoop = 2, kLoopAndContinue = 3, kSkip = 4 };
    /** The host sends the repeat count as a signed byte: its whole positive range. */
    static constexpr std::int32_t kMaxRepeatCount = 127;
    static constexpr const char* kTransportHandler = "TransportHandler";
    static constexpr const char* kLocateMethod = "locate";

    /** Unnamed, no parameters, index -1. */
    DAWSection();
    /** "Section" + index with the entry's times and the seven parameters in their order: "title", "color",
        "isCurrent", "isJumpTarget", "isNext", "playbackMode" (0 to 4), "repeatCount" (0 to 127; a negative
        byte reads 0). */
    DAWSection(const TimeEntry& entry, std::int32_t index);
    DAWSection(const DAWSection&) = delete;
    DAWSection& operator=(const DAWSection&) = delete;
    ~DAWSection() override;

    double start = 0;
    double end = 0;
    std::int32_t index = -1;

    /** The value of "playbackMode" (0 without it). */
    std::int32_t getPlaybackMode() const;
    /** Sets the 0-or-1 parameter of tag to on (nothing without it). */
    void setState(std::int32_t tag, bool on);
    /** Asks the host to jump here: "Arranger"/"Goto Section" with {"Number": index + 1, "Play": 1} and,
        when immediately, "Immediately": 1, performed through the command table. Nothing for a negative
        index. True. */
    bool locate(bool immediately);

    /** "locate" (optional first argument: immediately, an integer or the integer part of a number, absent
        false) answers true; other methods as Component's. */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;
    /** "TransportHandler": the transport of the DAWSectionList this section belongs to (null without one);
        other names as for any component. */
    ObjectNode* findChild(const String& name) const override;
};

class DAWSectionList : public Component {
    DECLARE_CLASS(DAWSectionList, Component)
public:
    static constexpr const char* kHasFirstSection = "hasChild[Section0]";
    static constexpr const char* kPadsView = "SectionPads";
    /** The margin by which a section must lie inside its item's range. */
    static constexpr double kTimeMargin = 1e-10;

    /** Named "Sections", no transport. */
    DAWSectionList();
    DAWSectionList(const DAWSectionList&) = delete;
    DAWSectionList& operator=(const DAWSectionList&) = delete;
    ~DAWSectionList() override;

    /** Not retained; reads null once the transport is gone. */
    DAWShowTransport* getTransport() const { return transport.get(); }
    void setTransport(DAWShowTransport* newTransport);

    /** The section at index, or null. */
    DAWSection* getSection(std::int32_t index) const;

    /** "SectionPads": the sections as pads that locate them (SectionPadsView); nothing else. */
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;

    /** The sections of item (none for a null item or model): the model's sections in order, those that end
        before the item's start skipped, the scan ended by the first that starts at or after the item's end
        (both within kTimeMargin); then the current section and jump target from the transport and
        "propertyChanged" ("hasChild[Section0]"). Main thread. */
    void rebuild(const DAWDataModel* model, const DAWSetListItemComponent* item);
    /** Marks the section at index current (none for an index outside the list), then updateNext. */
    void updateCurrentSection(std::int32_t index);
    /** Marks the section at the transport's "targetSectionIndex" as jump target, then updateNext. Nothing
        without a transport. */
    void updateJumpTarget();
    /** Marks the next section: the jump target when there is one; else the first section that starts at or
        after the current section's end (or, without one, the song position), skipping sections in mode 4;
        none while the current section stops or loops (modes 1 to 3). Nothing without a transport. */
    void updateNext();

private:
    WeakRef<DAWShowTransport> transport;

    /** Sets the state of tag to 1 on the section at index and 0 on every other. */
    void markOnly(std::int32_t tag, std::int32_t index);
};

} // namespace tz

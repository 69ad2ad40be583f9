// LyricsDisplayModelBase: the song's syllables in a display range as one text, with an item per syllable
// tying its span of the text to its event, and the colours of past, current and future syllables.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "music/model/time/MediaTime.h"
#include "music/views/lyrics/LyricsDisplayStyle.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/graphics/TextLayout.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <vector>

namespace tz {

class EventRegion;
class IGraphicsPort;
class LyricsDisplayHost;
class LyricsDisplaySetup;
class MutableCString;
class ReusableMessage;
class NoteSequence;
class TimeEvent;
struct MouseEvent;

/** Answered by a region that shows only some of its events. */
class IEventFilter : public IUnknown {
public:
    static constexpr UID iid{0xE9E0430F, 0x2144, 0x459A, 0x83, 0x87, 0x33, 0x3D, 0xF7, 0xF9, 0xB3, 0x0B};
    virtual bool acceptsEvent(const TimeEvent& event) const = 0;

protected:
    ~IEventFilter() = default;
};

/** Answered by a region that carries the notes its syllables are sung on. */
class ILyricsRegionNotes : public IUnknown {
public:
    static constexpr UID iid{0x5B1E2C74, 0x0D3A, 0x4F6E, 0x9A, 0x41, 0x7C, 0x22, 0xE8, 0x13, 0x6F, 0x90};
    /** The notes in region data time, or null (no new reference). */
    virtual NoteSequence* getNoteSequence() const = 0;

    /** The notes of region when it answers this face, else null (no new reference). */
    static NoteSequence* of(EventRegion& region);

protected:
    ~ILyricsRegionNotes() = default;
};

/** Signals to its observers: "changed" (read the text again), "requestLayoutUpdate" (format the layout
    again), "LayoutUpdated" (a layout was formatted). Main thread. */
class LyricsDisplayModelBase : public Object {
public:
    /** One syllable of the text: its event, its region and where its text starts in the plain text. */
    struct EventTextItem {
        ObjectRef<EventRegion> region;
        ObjectRef<TimeEvent> event;
        std::int32_t textPosition = 0;

        /** The syllable's text length plus its melisma count; 0 for an event that is not a syllable. */
        std::int32_t getLength() const;
        /** Whether the syllable opens a paragraph. */
        bool opensParagraph() const;
    };

    /** A span of the plain text and the colour it is drawn in (ARGB). */
    struct ColorRun {
        std::int32_t start = 0;
        std::int32_t end = 0;
        std::uint32_t color = 0;
        bool current = false;
    };

    /** The loop dims what lies outside it to this alpha. */
    static constexpr std::uint8_t kOutsideLoopAlpha = 89;
    /** Between two syllables whose adjoining characters are both of scripts written without spaces. */
    static constexpr char16_t kZeroWidthSpace = 0x200B;

    /** Host and setup retained; both ranges on the host's time context at 0; the text to be built. */
    LyricsDisplayModelBase(LyricsDisplayHost& host, LyricsDisplaySetup& setup);
    LyricsDisplayModelBase(const LyricsDisplayModelBase&) = delete;
    LyricsDisplayModelBase& operator=(const LyricsDisplayModelBase&) = delete;
    ~LyricsDisplayModelBase() override;

    /** The syllables joined by separators and line breaks. */
    const String& getText() TZ_REQUIRES(theMainThread);
    /** The same with each syllable's display text ("-" for a word going on, "_" per melisma note). */
    const String& getDisplayText() TZ_REQUIRES(theMainThread);
    /** Appends the display text of the characters [start, start + count) (count -1: to the end). */
    void getDisplayTextRange(String& out, std::int32_t start, std::int32_t count) TZ_REQUIRES(theMainThread);

    /** Builds texts and items when they are out of date. */
    void ensureText() TZ_REQUIRES(theMainThread);
    /** The text must be built again; "changed". */
    void invalidateText() TZ_REQUIRES(theMainThread);
    /** The item whose span holds the text position p (a paragraph's "\n" belong to its first syllable);
        position 0 is the first item's. Null when none. */
    const EventTextItem* itemAtTextPosition(std::int32_t p) const TZ_REQUIRES(theMainThread);
    const std::vector<EventTextItem>& getItems() const TZ_REQUIRES(theMainThread) { return items; }
    /** The item's start as a global time on the host's time context (seconds). */
    MediaTime getItemTime(const EventTextItem& item) const TZ_REQUIRES(theMainThread);

    void setTransportTime(const MediaTime& time) TZ_REQUIRES(theMainThread);
    /** Takes the host's display range around the transport time and builds the text again (nothing
        before the first transport time). */
    void updateDisplayRange() TZ_REQUIRES(theMainThread);
    void setCurrentRange(const MediaTimeRange& range) TZ_REQUIRES(theMainThread);
    /** The colours of the items' spans, in text order: current between the current range's borders
        (each less 1e-9), future from the first item at or after its end, else past; alpha 89 outside an
        active loop. A span ends at the next item's start and at the text's end. Empty without items. */
    std::vector<ColorRun> getColorRuns(std::uint32_t past, std::uint32_t current, std::uint32_t future)
        TZ_REQUIRES(theMainThread);

    const MediaTimeRange& getDisplayRange() const TZ_REQUIRES(theMainThread) { return displayRange; }
    const MediaTimeRange& getCurrentRange() const TZ_REQUIRES(theMainThread) { return currentRange; }
    const MediaTime& getTransportTime() const TZ_REQUIRES(theMainThread) { return transportTime; }
    bool isTextDirty() const TZ_REQUIRES(theMainThread) { return textDirty; }
    bool isTextBuilt() const TZ_REQUIRES(theMainThread) { return textBuilt; }
    bool isLocating() const TZ_REQUIRES(theMainThread) { return locating; }
    LyricsDisplayHost& getHost() const { return *host; }
    LyricsDisplaySetup& getSetup() const { return *setup; }

    /** Whether two adjoining characters (code points) take U+200B rather than a space between them: both
        of a script written without spaces (Han, Hiragana, Katakana, Thai, Lao, Khmer, Myanmar). */
    static bool joinsWithoutSpace(char32_t before, char32_t after);

    /** Formats layout, which holds getText() as UTF-8: sizes, the edit colour in edit mode, else the
        colours of getColorRuns with the current line enlarged; keeps it as the text layout and signals
        "LayoutUpdated". */
    void updateTextLayout(ITextLayout& layout) TZ_REQUIRES(theMainThread);
    /** Sets the layout's width; with "enlargeCurrentText" (outside edit mode) its lines break first at that
        width narrowed by the current font scale, and those breaks become line feeds in the layout's text
        (a space each, so offsets stay): any line then grows whole when it is current, and no line wraps
        anew while the song plays. */
    void breakLines(ITextLayout& layout, float width) TZ_REQUIRES(theMainThread);
    /** The editor's ruler strips and ticks under the lines of layout drawn at (padding left, padding top)
        within update; false, nothing drawn, unless "editMode" and "showRuler" are on. */
    bool drawRulers(ITextLayout& layout, IGraphicsPort& port, const Rect& update) TZ_REQUIRES(theMainThread);
    /** A press at event's position (layout coordinates but for the left padding) locates the host to the
        syllable under it, or beside the text to the nearest one; false when nothing was located. */
    bool onMouseDown(ITextLayout& layout, const MouseEvent& event) TZ_REQUIRES(theMainThread);
    /** The byte offset in the UTF-8 text of a position of the plain text (clamped to the text). */
    std::int32_t toLayoutOffset(std::int32_t position) TZ_REQUIRES(theMainThread);
    /** The plain text position of a byte offset of the UTF-8 text. */
    std::int32_t fromLayoutOffset(std::int32_t offset) TZ_REQUIRES(theMainThread);

    ITextLayout* getTextLayout() const TZ_REQUIRES(theMainThread) { return textLayout.get(); }
    LyricsDisplayStyle& getStyle() TZ_REQUIRES(theMainThread) { return style; }
    const LyricsDisplayStyle& getStyle() const TZ_REQUIRES(theMainThread) { return style; }
    bool isCentered() const TZ_REQUIRES(theMainThread) { return centered; }
    void setCentered(bool state) TZ_REQUIRES(theMainThread) { centered = state; }

    bool locateOnClick TZ_GUARDED_BY(theMainThread) = true;

protected:
    bool locating TZ_GUARDED_BY(theMainThread) = false;
    bool centered TZ_GUARDED_BY(theMainThread) = false;

private:
    LyricsDisplayStyle style TZ_GUARDED_BY(theMainThread);
    ObjectRef<LyricsDisplayHost> host;
    ObjectRef<LyricsDisplaySetup> setup;
    MediaTimeRange displayRange TZ_GUARDED_BY(theMainThread);
    MediaTimeRange currentRange TZ_GUARDED_BY(theMainThread);
    MediaTime transportTime TZ_GUARDED_BY(theMainThread);
    std::vector<EventTextItem> items TZ_GUARDED_BY(theMainThread);
    String plainText TZ_GUARDED_BY(theMainThread);
    String displayText TZ_GUARDED_BY(theMainThread);
    bool textDirty TZ_GUARDED_BY(theMainThread) = true;
    bool textBuilt TZ_GUARDED_BY(theMainThread) = false;
    bool hasCurrentRange TZ_GUARDED_BY(theMainThread) = false;
    ObjectRef<ITextLayout> textLayout TZ_GUARDED_BY(theMainThread);
    /** Byte offsets into the UTF-8 form of plainText per position, and one past the end. */
    std::vector<std::int32_t> byteOffsets TZ_GUARDED_BY(theMainThread);
    ObjectRef<ReusableMessage> layoutRequest;

    void buildText(String& plain, String& display, std::int32_t start, std::int32_t count)
        TZ_REQUIRES(theMainThread);
    void addItem(EventTextItem item) TZ_REQUIRES(theMainThread);
    void signalMessage(const MutableCString& id);
    /** "requestLayoutUpdate", in one message made again only when a listener kept or renamed it: the
        current syllable changes several times a second. */
    void signalLayoutRequest();
};

} // namespace tz

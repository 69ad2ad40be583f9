/*
 * Turns the syllables of the host's lyric regions into one text, then colours, hit-tests and draws
 * rulers for a text layout holding it. buildText writes the plain and display text and one item
 * per syllable, tying a text position to its region and event. Changes of time or range mostly
 * just set textDirty; ensureText rebuilds on the next read, so methods that use items with text
 * positions call it first. Text positions count UTF-16 units while the layout counts UTF-8 bytes,
 * and byteOffsets translates between the two.
 */
#include "music/views/lyrics/LyricsDisplayModel.h"

#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/ReusableMessage.h"
#include "music/model/events/EventRegion.h"
#include "music/model/events/LyricsEvent.h"
#include "music/model/events/MidiEvents.h"
#include "music/model/events/NoteSequence.h"
#include "music/model/time/MediaTimeContext.h"
#include "music/views/lyrics/LyricsDisplayHost.h"
#include "music/views/lyrics/LyricsDisplaySetup.h"
#include "music/views/lyrics/LyricsRuler.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/graphics/TextLayout.h"
#include "platform/gui/views/Events.h"
#include "platform/system/threads/MainThread.h"
#include "platform/text/TextString.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tz {

namespace {

// Slack in seconds for comparing syllable times with the current range, so that rounding in time
// conversions does not move a syllable to the wrong side of a bound.
constexpr double kTimeEpsilon = 1e-9;

constexpr char kRequestLayoutUpdate[] = "requestLayoutUpdate";

// Null for a null event or one of another kind; the cast is valid only because canCast was asked
// first.
const LyricsEvent* syllableOf(const TimeEvent* event) {
    return event && event->canCast(LyricsEvent::typeInfo) ? static_cast<const LyricsEvent*>(event) : nullptr;
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Gives 0 for empty text and joins a surrogate pair into one code point; a surrogate without its
// partner comes back as it is.
char32_t lastCodePoint(const String& text) {
    const std::int32_t n = text.length();
    if (n == 0) return 0;
    const char16_t last = text.at(n - 1);
    // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (n >= 2 && isLowSurrogate(last) && isHighSurrogate(text.at(n - 2)))
        return 0x10000 + ((static_cast<char32_t>(text.at(n - 2)) - 0xD800) << 10) + (last - 0xDC00);
    return last;
}

char32_t firstCodePoint(const String& text) {
    const std::int32_t n = text.length();
    if (n == 0) return 0;
    const char16_t first = text.at(0);
    if (n >= 2 && isHighSurrogate(first) && isLowSurrogate(text.at(1)))
        return 0x10000 + ((static_cast<char32_t>(first) - 0xD800) << 10) + (text.at(1) - 0xDC00);
    return first;
}

/** [start, end) of region on time's context, in the region's own format. */
bool regionContains(const IEventRegion& region, const MediaTime& time) {
    MediaTimeRange bounds;
    // Context and format are set before the region fills the bounds in, so the comparison runs in
    // the region's own format.
    bounds.start = MediaTime(time.getContext(), region.getTimeFormat(), 0);
    bounds.end = bounds.start;
    region.getStartTime(bounds.start);
    region.getEndTime(bounds.end);
    return bounds.contains(time);
}

bool filterAccepts(IUnknown* region, const TimeEvent& event) {
    void* face = nullptr;
    // A region that offers no event filter accepts every event.
    if (!region || region->queryInterface(IEventFilter::iid, &face) != kResultOk || !face) return true;
    const ObjectRef<IEventFilter> filter = adoptRef(static_cast<IEventFilter*>(face));
    return filter->acceptsEvent(event);
}

} // namespace

// Null when the region does not offer the interface. The sequence is borrowed, so the caller must
// keep the region alive while walking its notes.
NoteSequence* ILyricsRegionNotes::of(EventRegion& region) {
    void* face = nullptr;
    if (region.queryInterface(iid, &face) != kResultOk || !face) return nullptr;
    // The region holds the notes; the face's reference is given back at once.
    const ObjectRef<ILyricsRegionNotes> notes = adoptRef(static_cast<ILyricsRegionNotes*>(face));
    return notes->getNoteSequence();
}

// Counts the raw text plus the melisma count, so "la" with a melisma of 2 has length 4 and can
// reach past its own characters. A negative count adds nothing, and an event that is no syllable
// has length 0.
std::int32_t LyricsDisplayModelBase::EventTextItem::getLength() const {
    const LyricsEvent* syllable = syllableOf(event.get());
    return syllable ? syllable->getRawText().length() + std::max(0, syllable->getMelismaCount()) : 0;
}

bool LyricsDisplayModelBase::EventTextItem::opensParagraph() const {
    const LyricsEvent* syllable = syllableOf(event.get());
    return syllable && (syllable->getFlags() & LyricsEvent::kNewParagraph) != 0;
}

LyricsDisplayModelBase::LyricsDisplayModelBase(LyricsDisplayHost& host, LyricsDisplaySetup& setup)
    : host(&host), setup(&setup), displayRange(&host.getTimeContext()), currentRange(&host.getTimeContext()) {
    TZ_ASSERT_MAIN_THREAD();
}

LyricsDisplayModelBase::~LyricsDisplayModelBase() { cancelSignals(); }

const String& LyricsDisplayModelBase::getText() {
    ensureText();
    return plainText;
}

const String& LyricsDisplayModelBase::getDisplayText() {
    ensureText();
    return displayText;
}

// Builds the window afresh instead of cutting it out of displayText; start and count are positions
// in the plain text, and a count of -1 means up to the end.
void LyricsDisplayModelBase::getDisplayTextRange(String& out, std::int32_t start, std::int32_t count) {
    String scratch;
    buildText(scratch, out, start, count);
}

// The flag has to stay set until buildText is done, because buildText refills items only while the
// text is dirty. The byte table is then made from the finished plain text.
void LyricsDisplayModelBase::ensureText() {
    if (!textDirty) return;
    plainText.clear();
    displayText.clear();
    buildText(plainText, displayText, 0, -1);
    const std::int32_t n = plainText.length();
    // One entry more than there are units, the last holding the total byte count. For "a", "é" and
    // one character outside the basic plane the table is 0, 1, 3, 3, 7.
    byteOffsets.assign(static_cast<std::size_t>(n) + 1, 0);
    std::int32_t bytes = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        byteOffsets[static_cast<std::size_t>(i)] = bytes;
        const char16_t c = plainText.at(i);
        if (isHighSurrogate(c) && i + 1 < n && isLowSurrogate(plainText.at(i + 1))) {
            // Both halves of a pair get the same offset, so a position between them maps to the
            // start of the character and never into its four bytes.
            byteOffsets[static_cast<std::size_t>(i) + 1] = bytes;
            bytes += 4;
            ++i;
        } else {
            bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        }
    }
    byteOffsets[static_cast<std::size_t>(n)] = bytes;
    textDirty = false;
    if (hasCurrentRange) textBuilt = true;
}

void LyricsDisplayModelBase::invalidateText() {
    // Set before the signal, so a listener that reads the text at once gets a rebuilt one.
    textDirty = true;
    signalMessage("changed");
}

// Walks the syllables of the display range and appends each with the separator before it. sum is
// the position in the whole text and advances outside the window too, so item positions do not
// depend on the window.
void LyricsDisplayModelBase::buildText(String& plain, String& display, std::int32_t start,
                                       std::int32_t count) {
    // Items are dropped first, so none outlives the text it indexed when the regions have gone.
    if (textDirty) items.clear();
    IEventRegionContainer* regions = host->getLyricRegions();
    if (!regions) return;
    const bool windowed = count != -1;
    auto inWindow = [&](std::int64_t i) {
        // Computed in 64 bits, so that start plus a large count cannot overflow.
        return start <= i && (!windowed || i < std::int64_t{start} + count);
    };
    const String newLine("\n");
    const String space(" ");
    const String zeroWidthSpace = String::fromCharacters(std::u16string_view(&kZeroWidthSpace, 1));

    LyricsEventIterator iterator(regions, displayRange);
    std::int64_t sum = 0;
    bool previousContinues = false;
    bool newRegion = false;
    while (LyricsEvent* event = iterator.next(newRegion)) {
        IEventRegion* regionFace = iterator.getCurrentRegion();
        auto* region = unknown_cast<EventRegion>(regionFace);
        if (!region) continue;
        MediaTime t(&host->getTimeContext(), kMediaTimeSeconds, 0);
        // A syllable must lie in the display range, pass the region's filter and start inside the
        // region's bounds. One that fails is skipped before sum or previousContinues changes, so
        // it leaves no separator behind.
        region->regionToGlobal(t, event->getStart());
        if (!displayRange.contains(t) || !filterAccepts(regionFace, *event) || !regionContains(*region, t))
            continue;

        const String& text = event->getRawText();
        const std::int32_t length = text.length();
        const std::uint32_t flags = event->getFlags();
        auto appendBreak = [&](const String& mark) {
            if (inWindow(sum)) {
                plain.append(mark);
                display.append(mark);
            }
            ++sum;
        };
        // Breaks belong to the syllable that follows them and are written even before the first
        // one, so a text that opens with a new paragraph has its first syllable at position 2.
        if (flags & LyricsEvent::kNewParagraph) {
            appendBreak(newLine);
            appendBreak(newLine);
        } else if (flags & LyricsEvent::kNewLine) {
            appendBreak(newLine);
        } else if (sum >= 1 && !previousContinues) {
            appendBreak(joinsWithoutSpace(lastCodePoint(plain), firstCodePoint(text)) ? zeroWidthSpace
                                                                                      : space);
        }

        if (sum + length > start) {
            plain.append(text);
            String shown;
            event->getDisplayText(shown);
            // Cuts the shown text to the window. With start 1 and count 2, a four-character
            // syllable at position 0 drops one character in front and one at the back and keeps
            // two. When the window ends with the separator before the syllable, keep comes to 0
            // and nothing is added.
            const std::int64_t dropFront = std::max<std::int64_t>(start - sum, 0);
            std::int64_t dropBack = 0;
            if (windowed && std::int64_t{start} + count < sum + length)
                dropBack = sum + length - start - count;
            const std::int64_t keep = shown.length() - dropFront - dropBack;
            if (keep > 0)
                display.append(
                    shown.subString(static_cast<std::int32_t>(dropFront), static_cast<std::int32_t>(keep)));
        }
        // Only a rebuild fills the list; reading a window of clean text must not add its syllables
        // a second time. The item holds references to region and event.
        if (textDirty)
            addItem(EventTextItem{retainRef(region), retainRef<TimeEvent>(event),
                                  static_cast<std::int32_t>(sum)});
        previousContinues = (flags & LyricsEvent::kWordContinues) != 0;
        sum += length;
        // Positions only grow, so nothing after this syllable can fall into the window.
        if (windowed && sum >= std::int64_t{start} + count) break;
    }
}

void LyricsDisplayModelBase::addItem(EventTextItem item) {
    if (items.size() == items.capacity()) {
        // Grows by half, in steps of five.
        std::size_t grown = items.capacity() + items.capacity() / 2;
        // Rounds up to a multiple of five: a capacity of 5 asks for 7 and gets 10, one of 15 asks
        // for 22 and gets 25.
        grown = (grown + 4) / 5 * 5;
        // The maximum matters for the empty list, where grown is 0 and room for one item is still
        // needed.
        items.reserve(std::max(items.size() + 1, grown));
    }
    items.push_back(std::move(item));
}

const LyricsDisplayModelBase::EventTextItem*
LyricsDisplayModelBase::itemAtTextPosition(std::int32_t p) const {
    if (items.empty()) return nullptr;
    // Position 0 means the first item even when line breaks stand before its text.
    if (p == 0) return &items.front();
    for (const EventTextItem& item : items) {
        // A paragraph's item also owns the second of its two line breaks: with text position 10
        // and length 2 it takes 9 to 12. Both ends count and the first match wins, so a position
        // shared by two joined syllables goes to the earlier one.
        const std::int64_t from = std::int64_t{item.textPosition} - (item.opensParagraph() ? 1 : 0);
        if (p >= from && std::int64_t{item.textPosition} + item.getLength() >= p) return &item;
    }
    return nullptr;
}

// The start of the syllable in song seconds, or 0 for an item without region or event.
MediaTime LyricsDisplayModelBase::getItemTime(const EventTextItem& item) const {
    MediaTime t(&host->getTimeContext(), kMediaTimeSeconds, 0);
    if (item.region && item.event) item.region->regionToGlobal(t, item.event->getStart());
    return t;
}

// Leaves the display range alone while the transport moves inside it, so ordinary playback just
// stores the time. A new range is asked for and the text invalidated when the time leaves the
// range, and also when no time was set before or the first item lies outside the range.
void LyricsDisplayModelBase::setTransportTime(const MediaTime& time) {
    // The new time is compared in the format of the stored one, so the same moment in another
    // format counts as unchanged.
    if (transportTime.getContext() && transportTime.otherInOwnFormat(time) == transportTime.getValue())
        return;
    if (!time.getContext()) return;
    if (displayRange.contains(time)) {
        const auto first = std::find_if(items.begin(), items.end(),
                                        [](const EventTextItem& item) { return item.region && item.event; });
        // With no syllable to show, the time is stored and the range stays.
        if (first == items.end()) {
            transportTime = time;
            return;
        }
        if (transportTime.getContext() && displayRange.contains(getItemTime(*first))) {
            transportTime = time;
            return;
        }
        transportTime = displayRange.start;
    } else {
        invalidateText();
        transportTime = time;
    }
    host->getDisplayRange(displayRange, transportTime);
    invalidateText();
}

// Asks the host again for the same transport time, which setTransportTime would dismiss as
// unchanged. Does nothing until a time with a context has been set.
void LyricsDisplayModelBase::updateDisplayRange() {
    if (!transportTime.getContext()) return;
    host->getDisplayRange(displayRange, transportTime);
    invalidateText();
}

// The first range signals "changed"; later ones only ask for a new layout, although the text is
// marked dirty each time because the display range may have moved with them.
void LyricsDisplayModelBase::setCurrentRange(const MediaTimeRange& range) {
    if (hasCurrentRange &&
        currentRange.start.otherInOwnFormat(range.start) == currentRange.start.getValue() &&
        currentRange.end.otherInOwnFormat(range.end) == currentRange.end.getValue())
        return;
    // Converts the values into the formats currentRange already has, which the comparison above
    // relies on at the next call.
    MediaTime::convertFrom(currentRange.start, range.start);
    MediaTime::convertFrom(currentRange.end, range.end);
    host->getDisplayRange(displayRange, transportTime);
    // Set directly and not through invalidateText, which would signal "changed" for every new
    // range.
    textDirty = true;
    const bool first = !hasCurrentRange;
    hasCurrentRange = true;
    if (first)
        signalMessage("changed");
    else
        signalLayoutRequest();
}

// Gives one run per item, in item order, with positions in the plain text. An empty run is
// possible, for instance for a syllable without text.
std::vector<LyricsDisplayModelBase::ColorRun>
LyricsDisplayModelBase::getColorRuns(std::uint32_t past, std::uint32_t current, std::uint32_t future) {
    ensureText();
    std::vector<ColorRun> runs;
    const std::int32_t textEnd = plainText.length();
    // Both bounds move back by the slack. For a range from 2 to 3 seconds a syllable at 2.0 is
    // later than 1.999999999 and so current, while one at 3.0 reaches 2.999999999 and is future.
    const double s = currentRange.start.getValueAs(kMediaTimeSeconds) - kTimeEpsilon;
    const double e = currentRange.end.getValueAs(kMediaTimeSeconds) - kTimeEpsilon;
    const bool loop = host->isLoopActive();
    const double loopStart = loop ? host->getLoopStart().getValueAs(kMediaTimeSeconds) : 0;
    const double loopEnd = loop ? host->getLoopEnd().getValueAs(kMediaTimeSeconds) : 0;
    bool futureReached = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const EventTextItem& item = items[i];
        const double t = getItemTime(item).getValue();
        ColorRun run;
        // Once one item is in the future, those after it in the text are too, even if their own
        // time is earlier, as can happen where regions overlap.
        if (futureReached || t >= e) {
            futureReached = true;
            run.color = future;
        } else if (t > s) {
            run.color = current;
            run.current = true;
        } else {
            run.color = past;
        }
        // The loop includes its start but not its end. Only the alpha is replaced; red, green and
        // blue stay those of the chosen state.
        if (loop && (t < loopStart || t >= loopEnd))
            run.color = (run.color & 0x00FFFFFFu) | (std::uint32_t{kOutsideLoopAlpha} << 24);
        // The melisma count lengthens an item past its text: the span stops where the next one starts.
        std::int64_t end = std::int64_t{item.textPosition} + item.getLength();
        // An item at 0 with "la" and a melisma of 3 would reach 5; if the next one starts at 3,
        // the run ends at 3.
        if (i + 1 < items.size()) end = std::min<std::int64_t>(end, items[i + 1].textPosition);
        end = std::min<std::int64_t>(end, textEnd);
        run.start = std::min(item.textPosition, textEnd);
        // Never less than the start, so a run cannot have a negative length.
        run.end = static_cast<std::int32_t>(std::max<std::int64_t>(end, run.start));
        runs.push_back(run);
    }
    return runs;
}

// A position outside the text is clamped to its start or end.
std::int32_t LyricsDisplayModelBase::toLayoutOffset(std::int32_t position) {
    ensureText();
    if (byteOffsets.empty()) return 0;
    const auto last = static_cast<std::int32_t>(byteOffsets.size()) - 1;
    return byteOffsets[static_cast<std::size_t>(std::clamp(position, 0, last))];
}

std::int32_t LyricsDisplayModelBase::fromLayoutOffset(std::int32_t offset) {
    ensureText();
    // The last position whose character starts at or before the offset.
    const auto at = std::upper_bound(byteOffsets.begin(), byteOffsets.end(), offset);
    // With the table 0, 1, 3 an offset of 2 lies inside the second character and gives position 1;
    // a negative offset gives 0.
    return at == byteOffsets.begin() ? 0 : static_cast<std::int32_t>(at - byteOffsets.begin()) - 1;
}

namespace {

// A range in the layout's byte offsets. Equality of whole lists is how emphasize notices that a
// line has wrapped differently.
struct TextLine {
    std::int32_t start;
    std::int32_t length;
    bool operator==(const TextLine&) const = default;
};

std::vector<TextLine> linesOf(ITextLayout& layout) {
    std::vector<TextLine> lines;
    const std::int32_t count = layout.countLines();
    for (std::int32_t k = 0; k < count; ++k) {
        TextLine line{};
        RectF bounds;
        if (layout.getLine(k, line.start, line.length, bounds)) lines.push_back(line);
    }
    return lines;
}

/** The current syllables' emphasis and their line's larger size. Both make the text wider: where they
    would wrap a line anew the line grows less, and without emphasis when even its own size wraps, so
    the words keep their lines while the song plays. */
void emphasize(ITextLayout& layout, const std::vector<TextLine>& plain,
               const std::vector<TextLine>& syllables, std::int32_t style, std::int32_t emphasis,
               TextLine span, float size, float scale) {
    // A scale that is not finite or not positive counts as 1, so no text is set to a useless size.
    float grow = std::isfinite(scale) && scale > 0 ? scale : 1.0f;
    for (int attempt = 0;; ++attempt) {
        // Ends the search once the growth is hardly visible, or after nine tries. The last try
        // uses at most the plain size, so only the font style can still widen the text.
        const bool last = grow <= 1.01f || attempt == 8;
        if (last) grow = std::min(grow, 1.0f);
        if (emphasis != 0)
            for (const TextLine& syllable : syllables)
                layout.setFontStyle(syllable.start, syllable.length, (style | emphasis) & Font::kStyleBits);
        if (span.length > 0) layout.setFontSize(span.start, span.length, size * grow);
        if (linesOf(layout) == plain) return;
        if (last) break;
        // Takes away 30 percent of the extra size at each try: 1.5 becomes 1.35, then 1.245.
        grow = 1.0f + (grow - 1.0f) * 0.7f;
    }
    // Even the plain size wrapped differently with the emphasis, so the emphasis is taken back.
    if (emphasis != 0)
        for (const TextLine& syllable : syllables)
            layout.setFontStyle(syllable.start, syllable.length, style & Font::kStyleBits);
}

} // namespace

void LyricsDisplayModelBase::updateTextLayout(ITextLayout& layout) {
    ensureText();
    // The layout's text is measured in bytes, so its size is compared with the last entry of the
    // byte table. This compares lengths only, not contents.
    const auto n = static_cast<std::int32_t>(layout.getText().size());
    // A layout that holds another text than ours gets no ranges of ours.
    const bool ours = !byteOffsets.empty() && n == byteOffsets.back();
    if (n > 0) {
        const bool editMode = setup->isEditMode();
        const Font& font = editMode ? style.editFont : style.textFont;
        const float size = font.size > 0 ? font.size : kDefaultFontSize;
        Font whole = font;
        whole.size = size;
        whole.lineSpacing = style.lineSpacing;
        // The emphasis bits are taken out of the base style, since a syllable could not stand out
        // in a text that already has them.
        whole.style &= ~style.currentFontStyle;
        layout.setFont(whole);
        layout.setFontSize(0, n, size);
        // A layout formatted again keeps its ranges: the syllable sung before must lose its emphasis.
        layout.setFontStyle(0, n, whole.style & Font::kStyleBits);
        if (editMode) {
            layout.setColor(0, n, Color::fromArgb(style.edit));
        } else if (ours) {
            const bool enlarge = setup->isEnlargeCurrentText();
            const std::int32_t emphasis = enlarge ? style.currentFontStyle : 0;
            const float scale = enlarge ? style.currentFontScale : 1.0f;
            std::int32_t spanStart = -1;
            std::int32_t spanEnd = -1;
            std::vector<TextLine> plain;
            std::vector<TextLine> syllables;
            const auto runs = getColorRuns(style.past, style.current, style.future);
            // Neighbouring runs of one colour go to the layout as one range, with the separators between
            // them: a long text stays within the layout's count of ranges.
            for (std::size_t i = 0; i < runs.size();) {
                std::size_t j = i + 1;
                // A current run is never merged, because its own range is needed for the emphasis.
                // Past runs 0 to 2 and 3 to 5 become one range 0 to 5, which also covers the space
                // at 2.
                while (j < runs.size() && runs[j].color == runs[i].color && !runs[j].current &&
                       !runs[i].current)
                    ++j;
                const std::int32_t from = toLayoutOffset(runs[i].start);
                const std::int32_t to = toLayoutOffset(runs[j - 1].end);
                if (to > from) layout.setColor(from, to - from, Color::fromArgb(runs[i].color));
                if (runs[i].current && to > from && (emphasis != 0 || scale != 1.0f)) {
                    // Measured once, before any emphasis is set and after size and style were
                    // reset, so these are the lines the plain text has at this width. emphasize
                    // compares against them.
                    if (syllables.empty()) plain = linesOf(layout);
                    syllables.push_back({from, to - from});
                    if (scale != 1.0f) {
                        std::int32_t lineStart = from;
                        std::int32_t lineEnd = to;
                        for (std::size_t k = 0; k < plain.size(); ++k) {
                            const TextLine& line = plain[k];
                            // The last line also takes a syllable that starts at or behind its
                            // end, so that one always finds a line.
                            if (from >= line.start &&
                                (from < line.start + line.length || k + 1 == plain.size())) {
                                lineStart = line.start;
                                lineEnd = std::max(line.start + line.length, to);
                                // A syllable that runs on into the next lines grows those whole too.
                                for (std::size_t next = k + 1; next < plain.size() && plain[next].start < to;
                                     ++next)
                                    lineEnd = std::max(lineEnd, plain[next].start + plain[next].length);
                                break;
                            }
                        }
                        // Several syllables can be current at once; the enlarged span runs from
                        // the first of their lines to the last.
                        spanStart = spanStart < 0 ? lineStart : std::min(spanStart, lineStart);
                        spanEnd = std::max(spanEnd, lineEnd);
                    }
                }
                i = j;
            }
            // Waits until all current syllables are collected, since emphasize tries them together
            // against one set of lines.
            if (!syllables.empty())
                emphasize(layout, plain, syllables, whole.style, emphasis,
                          {spanStart, spanEnd > spanStart && spanStart >= 0 ? spanEnd - spanStart : 0}, size,
                          scale);
        }
    }
    textLayout = retainRef(&layout);
    signalMessage("LayoutUpdated");
}

// Wraps the text at the width divided by the scale and fixes those breaks as line feeds, so that
// each line has room to grow when it is sung. With a width of 300 and a scale of 1.5 the lines are
// broken at 200. One byte replaces one byte, so the text keeps its length and the byte table still
// fits it.
void LyricsDisplayModelBase::breakLines(ITextLayout& layout, float width) {
    layout.setWidth(width);
    const float scale = style.currentFontScale;
    std::string text(layout.getText());
    // Edit mode and a scale of 1 or less need no spare room. The negated comparison also turns
    // away a width that is not a number.
    if (text.empty() || !(width > 0) || setup->isEditMode() || !setup->isEnlargeCurrentText() ||
        !std::isfinite(scale) || scale <= 1.0f)
        return;
    // The same font, size and style bits as in updateTextLayout, so the lines are measured as they
    // will be shown.
    Font whole = style.textFont;
    whole.size = whole.size > 0 ? whole.size : kDefaultFontSize;
    whole.lineSpacing = style.lineSpacing;
    whole.style &= ~style.currentFontStyle;
    layout.setFont(whole);
    layout.setFontSize(0, static_cast<std::int32_t>(text.size()), whole.size);
    layout.setWidth(width / scale);
    bool broken = false;
    for (const TextLine& line : linesOf(layout)) {
        const std::int32_t before = line.start - 1;
        // Only a space is replaced; a line that follows a line feed or a zero width space already
        // has its break and is left alone.
        if (before >= 0 && text[static_cast<std::size_t>(before)] == ' ') {
            text[static_cast<std::size_t>(before)] = '\n';
            broken = true;
        }
    }
    // The full width comes back even when nothing was broken, since the narrow one served for
    // measuring only.
    layout.setWidth(width);
    if (broken) layout.setText(text);
}

bool LyricsDisplayModelBase::onMouseDown(ITextLayout& layout, const MouseEvent& event) {
    if (!locateOnClick || setup->isEditMode() || event.type != MouseEvent::kDown) return false;
    float x = static_cast<float>(event.position.x);
    // Layout positions start after the left padding unless the text is centred. A press inside the
    // padding counts as x 0.
    if (setup->isEditMode() || !centered) x = std::max(0.0f, x - static_cast<float>(style.paddingLeft));
    // A press beside the text, in the margins or between lines, takes the nearest caret place: a finger
    // seldom lands on the glyphs of a short syllable.
    bool inside = false;
    const std::int32_t offset = layout.hitTest(PointF(x, static_cast<float>(event.position.y)), &inside);
    const EventTextItem* item = itemAtTextPosition(fromLayoutOffset(offset));
    if (!item || !item->event) return false;
    const MediaTime time = getItemTime(*item);
    // Set just for the duration of the call, so whatever runs inside locate can tell that the move
    // came from this press.
    locating = true;
    host->locate(time);
    locating = false;
    return true;
}

// Walks the layout's lines and the syllable starts side by side. The stretch from one syllable to
// the next is gathered as segments, one per line it touches, and drawSpan spreads the ticks of
// that time over them. Returns false when no ruler is to be shown.
bool LyricsDisplayModelBase::drawRulers(ITextLayout& layout, IGraphicsPort& port, const Rect& update) {
    if (!setup->isEditMode() || !setup->isRulerVisible()) return false;
    ensureText();
    MediaTimeContext& context = host->getTimeContext();
    const auto mode = static_cast<LyricsRulerTicks::Mode>(setup->getGridMode());
    // Note mode: the note starts of every region, in song quarters.
    std::vector<double> noteStarts;
    if (mode == LyricsRulerTicks::kNotes) {
        std::vector<EventRegion*> seen;
        for (const EventTextItem& item : items) {
            // Many syllables share a region, so each region's notes are collected once.
            if (!item.region || std::find(seen.begin(), seen.end(), item.region.get()) != seen.end())
                continue;
            seen.push_back(item.region.get());
            NoteSequence* sequence = ILyricsRegionNotes::of(*item.region);
            for (TimeEvent* e = sequence ? sequence->getFirst() : nullptr; e; e = e->getNextEvent()) {
                if (!e->canCast(NoteEvent::typeInfo)) continue;
                MediaTime t(&context, kMediaTimeSeconds, 0);
                item.region->regionToGlobal(t, e->getStart());
                // Notes outside the region's bounds are left out, just as buildText leaves out
                // such syllables.
                if (regionContains(*item.region, t)) noteStarts.push_back(t.getValueAs(kMediaTimeMusical));
            }
        }
        // The regions were gathered one after another and may overlap, so the starts need sorting
        // as a whole.
        std::sort(noteStarts.begin(), noteStarts.end());
    }
    const LyricsRulerTicks ticks(&context, mode, setup->getGridStep(), std::move(noteStarts));

    const auto padLeft = static_cast<float>(style.paddingLeft);
    const auto padTop = static_cast<float>(style.paddingTop);
    const Color future = Color::fromArgb(style.future);
    Font numberFont = style.textFont;
    numberFont.size = 10;
    std::vector<RulerSegment> segments;
    std::vector<RulerTick> drawn;
    auto drawSpan = [&](double start, double length) {
        drawn.clear();
        ticks.addSpan(drawn, segments, start, length);
        for (const RulerTick& tick : drawn) {
            // Scales the two alphas: 128 and 128 give 128 * 128 / 255 = 64.
            const Color color = future.withAlpha(static_cast<std::uint8_t>(future.alpha * tick.alpha / 255));
            port.drawLine(PointF(tick.x, tick.top), PointF(tick.x, tick.top - tick.length), Pen(color));
            if (tick.hasBarNumber) {
                const std::string number = std::to_string(tick.barNumber);
                // The number stands in a box 100 wide and 14 high, centred on the tick: for a tick
                // top of 40 it runs from 12 to 26.
                const float bottom = tick.top + 1 - 15;
                port.drawText(number, RectF(tick.x - 50, bottom - 14, tick.x + 50, bottom), numberFont,
                              Brush(color), kAlignHCenter | kAlignBottom);
            }
        }
        // The segments belong to the finished stretch and must be gone before the next one
        // collects its own.
        segments.clear();
    };

    // The syllables' starts as byte offsets and song quarters, in text order.
    struct Mark {
        std::int32_t offset;
        double quarters;
        const TimeEvent* event;
    };
    std::vector<Mark> marks;
    for (const EventTextItem& item : items)
        if (item.event && syllableOf(item.event.get()))
            marks.push_back({toLayoutOffset(item.textPosition),
                             getItemTime(item).getValueAs(kMediaTimeMusical), item.event.get()});

    bool open = false;
    double openTime = 0;
    const TimeEvent* previous = nullptr;
    std::size_t next = 0;
    const std::int32_t lines = layout.countLines();
    for (std::int32_t k = 0; k < lines; ++k) {
        std::int32_t start = 0;
        std::int32_t length = 0;
        RectF bounds;
        if (!layout.getLine(k, start, length, bounds)) break;
        const float lineTop = bounds.top + padTop;
        const float lineBottom = bounds.bottom + padTop;
        const float lineHeight = bounds.bottom - bounds.top;
        // The first line below the update area is the last one drawn.
        const bool lastDrawn = lineTop - lineHeight > static_cast<float>(update.bottom);
        // Allows one line height above the area, so the line just before it is drawn as well.
        const bool visible = lineBottom + lineHeight >= static_cast<float>(update.top);
        const float lineLeft = layout.getCharacterBounds(start).left + padLeft;
        const float lineRight = bounds.right + padLeft;
        const bool last = k == lines - 1;
        if (visible) {
            // The ruler strip fills the top padding's height directly above the line.
            const float stripTop = lineTop - padTop;
            const auto width = static_cast<float>(update.width());
            port.fillRect(RectF(0, stripTop, width, lineTop), Brush(Color::fromArgb(style.rulerFill)));
            port.drawLine(PointF(0, stripTop), PointF(width, stripTop),
                          Pen(Color::fromArgb(style.rulerBorderTop)));
            port.drawLine(PointF(0, lineTop), PointF(width, lineTop),
                          Pen(Color::fromArgb(style.rulerBorderBottom)));
        }
        float segmentLeft = lineLeft;
        // Takes the syllables that start in this line; the last line also takes those at the very
        // end of the text, which no line range contains.
        while (next < marks.size() &&
               (marks[next].offset < start + length || (last && marks[next].offset >= start))) {
            const Mark& mark = marks[next++];
            const float x = layout.getCharacterBounds(mark.offset).left + padLeft;
            // An event already met does not open a new stretch; next has moved on, so the loop
            // still advances.
            if (mark.event == previous) continue;
            if (open) {
                segments.push_back({segmentLeft, lineTop, x, lineBottom});
                // Above the visible area nothing is drawn, but time and position are still tracked
                // so that the first visible stretch starts correctly.
                if (visible)
                    drawSpan(openTime, mark.quarters - openTime);
                else
                    segments.clear();
            }
            open = true;
            openTime = mark.quarters;
            previous = mark.event;
            segmentLeft = x;
        }
        // What is left of the line goes to the open stretch, which continues on the next line. A
        // line in which no syllable starts is added whole in this way.
        if (open && lineRight > segmentLeft)
            segments.push_back({segmentLeft, lineTop, lineRight, lineBottom});
        if (lastDrawn) return true;
    }
    // The last syllable has no successor to measure against, so the ticks supply the length of its
    // stretch.
    if (open) drawSpan(openTime, ticks.closingLength(openTime));
    return true;
}

// Both sides must qualify; a mixed pair gets an ordinary space in buildText.
bool LyricsDisplayModelBase::joinsWithoutSpace(char32_t before, char32_t after) {
    return ZorvIsWrittenWithoutSpaces(before) && ZorvIsWrittenWithoutSpaces(after);
}

void LyricsDisplayModelBase::signalMessage(const MutableCString& id) {
    Message message{id};
    signal(message);
}

// Used for the current ranges after the first, which keep coming while the song plays, so the
// message is taken from layoutRequest and not made with signalMessage.
void LyricsDisplayModelBase::signalLayoutRequest() {
    // Held for the delivery: a listener's own request meanwhile is made a message of its own.
    const ObjectRef<IMessage> message =
        retainRef(&ReusableMessage::take(layoutRequest, kRequestLayoutUpdate));
    signal(*message);
}

} // namespace tz

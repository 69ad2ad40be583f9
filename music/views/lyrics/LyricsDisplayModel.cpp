#include "music/views/lyrics/LyricsDisplayModel.h"

#include "foundation/objects/messages/Message.h"
#include "music/model/events/EventRegion.h"
#include "music/model/events/LyricsEvent.h"
#include "music/model/time/MediaTimeContext.h"
#include "music/views/lyrics/LyricsDisplayHost.h"
#include "music/views/lyrics/LyricsDisplaySetup.h"
#include "platform/system/MainThread.h"

#include <unicode/uscript.h>

#include <algorithm>

namespace tz {

namespace {

constexpr double kTimeEpsilon = 1e-9;

const LyricsEvent* syllableOf(const TimeEvent* event) {
    return event && event->canCast(LyricsEvent::typeInfo) ? static_cast<const LyricsEvent*>(event) : nullptr;
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

char32_t lastCodePoint(const String& text) {
    const std::int32_t n = text.length();
    if (n == 0) return 0;
    const char16_t last = text.at(n - 1);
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

bool isWrittenWithoutSpaces(char32_t c) {
    if (c == 0) return false;
    UErrorCode error = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &error);
    if (U_FAILURE(error)) return false;
    switch (script) {
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_THAI:
    case USCRIPT_LAO:
    case USCRIPT_KHMER:
    case USCRIPT_MYANMAR:
        return true;
    default:
        return false;
    }
}

/** [start, end) of region on time's context, in the region's own format. */
bool regionContains(const IEventRegion& region, const MediaTime& time) {
    MediaTimeRange bounds;
    bounds.start = MediaTime(time.getContext(), region.getTimeFormat(), 0);
    bounds.end = bounds.start;
    region.getStartTime(bounds.start);
    region.getEndTime(bounds.end);
    return bounds.contains(time);
}

bool filterAccepts(IUnknown* region, const TimeEvent& event) {
    void* face = nullptr;
    if (!region || region->queryInterface(IEventFilter::iid, &face) != kResultOk || !face) return true;
    const ObjectRef<IEventFilter> filter = adoptRef(static_cast<IEventFilter*>(face));
    return filter->acceptsEvent(event);
}

} // namespace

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

void LyricsDisplayModelBase::getDisplayTextRange(String& out, std::int32_t start, std::int32_t count) {
    String scratch;
    buildText(scratch, out, start, count);
}

void LyricsDisplayModelBase::ensureText() {
    if (!textDirty) return;
    plainText.clear();
    displayText.clear();
    buildText(plainText, displayText, 0, -1);
    textDirty = false;
    if (hasCurrentRange) textBuilt = true;
}

void LyricsDisplayModelBase::invalidateText() {
    textDirty = true;
    signalMessage("changed");
}

void LyricsDisplayModelBase::buildText(String& plain, String& display, std::int32_t start,
                                       std::int32_t count) {
    // Items are dropped first, so none outlives the text it indexed when the regions have gone.
    if (textDirty) items.clear();
    IEventRegionContainer* regions = host->getLyricRegions();
    if (!regions) return;
    const bool windowed = count != -1;
    auto inWindow = [&](std::int64_t i) {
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
            const std::int64_t dropFront = std::max<std::int64_t>(start - sum, 0);
            std::int64_t dropBack = 0;
            if (windowed && std::int64_t{start} + count < sum + length)
                dropBack = sum + length - start - count;
            const std::int64_t keep = shown.length() - dropFront - dropBack;
            if (keep > 0)
                display.append(
                    shown.subString(static_cast<std::int32_t>(dropFront), static_cast<std::int32_t>(keep)));
        }
        if (textDirty)
            addItem(EventTextItem{retainRef(region), retainRef<TimeEvent>(event),
                                  static_cast<std::int32_t>(sum)});
        previousContinues = (flags & LyricsEvent::kWordContinues) != 0;
        sum += length;
        if (windowed && sum >= std::int64_t{start} + count) break;
    }
}

void LyricsDisplayModelBase::addItem(EventTextItem item) {
    if (items.size() == items.capacity()) {
        // Grows by half, in steps of five.
        std::size_t grown = items.capacity() + items.capacity() / 2;
        grown = (grown + 4) / 5 * 5;
        items.reserve(std::max(items.size() + 1, grown));
    }
    items.push_back(std::move(item));
}

const LyricsDisplayModelBase::EventTextItem*
LyricsDisplayModelBase::itemAtTextPosition(std::int32_t p) const {
    if (items.empty()) return nullptr;
    if (p == 0) return &items.front();
    for (const EventTextItem& item : items) {
        const std::int64_t from = std::int64_t{item.textPosition} - (item.opensParagraph() ? 1 : 0);
        if (p >= from && std::int64_t{item.textPosition} + item.getLength() >= p) return &item;
    }
    return nullptr;
}

MediaTime LyricsDisplayModelBase::getItemTime(const EventTextItem& item) const {
    MediaTime t(&host->getTimeContext(), kMediaTimeSeconds, 0);
    if (item.region && item.event) item.region->regionToGlobal(t, item.event->getStart());
    return t;
}

void LyricsDisplayModelBase::setTransportTime(const MediaTime& time) {
    if (transportTime.getContext() && transportTime.otherInOwnFormat(time) == transportTime.getValue())
        return;
    if (!time.getContext()) return;
    if (displayRange.contains(time)) {
        const auto first = std::find_if(items.begin(), items.end(),
                                        [](const EventTextItem& item) { return item.region && item.event; });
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

void LyricsDisplayModelBase::setCurrentRange(const MediaTimeRange& range) {
    if (hasCurrentRange &&
        currentRange.start.otherInOwnFormat(range.start) == currentRange.start.getValue() &&
        currentRange.end.otherInOwnFormat(range.end) == currentRange.end.getValue())
        return;
    MediaTime::convertFrom(currentRange.start, range.start);
    MediaTime::convertFrom(currentRange.end, range.end);
    host->getDisplayRange(displayRange, transportTime);
    textDirty = true;
    const bool first = !hasCurrentRange;
    hasCurrentRange = true;
    signalMessage(first ? "changed" : "requestLayoutUpdate");
}

std::vector<LyricsDisplayModelBase::ColorRun>
LyricsDisplayModelBase::getColorRuns(std::uint32_t past, std::uint32_t current, std::uint32_t future) {
    ensureText();
    std::vector<ColorRun> runs;
    const std::int32_t textEnd = plainText.length();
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
        if (futureReached || t >= e) {
            futureReached = true;
            run.color = future;
        } else if (t > s) {
            run.color = current;
            run.current = true;
        } else {
            run.color = past;
        }
        if (loop && (t < loopStart || t >= loopEnd))
            run.color = (run.color & 0x00FFFFFFu) | (std::uint32_t{kOutsideLoopAlpha} << 24);
        // The melisma count lengthens an item past its text: the span stops where the next one starts.
        std::int64_t end = std::int64_t{item.textPosition} + item.getLength();
        if (i + 1 < items.size()) end = std::min<std::int64_t>(end, items[i + 1].textPosition);
        end = std::min<std::int64_t>(end, textEnd);
        run.start = std::min(item.textPosition, textEnd);
        run.end = static_cast<std::int32_t>(std::max<std::int64_t>(end, run.start));
        runs.push_back(run);
    }
    return runs;
}

bool LyricsDisplayModelBase::joinsWithoutSpace(char32_t before, char32_t after) {
    return isWrittenWithoutSpaces(before) && isWrittenWithoutSpaces(after);
}

void LyricsDisplayModelBase::signalMessage(const char* id) {
    Message message{MutableCString(id)};
    signal(message);
}

} // namespace tz

/*
 * Implements an event that marks a symbol, optionally stretched over a length, and the list that
 * holds such events. The symbol code settles whether a length applies, and the end time and the
 * binary record follow that answer, while storage keeps the length as it is. Loading, saving and
 * the record functions run the NoteGroupEvent part first and add their own fields after it. The
 * list creates these events for stored entries and counts its change messages.
 */
#include "music/model/events/SymbolicControlEvent.h"

#include "foundation/objects/attributes/AttributeHandler.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"

#include <cstring>

namespace tz {

DEFINE_CLASS(SymbolicControlEvent, NoteGroupEvent, "SymbolicControlEvent");
DEFINE_CLASS(SymbolicControlEventList, TimeEventWithIDList, "SymbolicControlEventList");

// The iid is not taken over, so a copy begins with the member's default.
SymbolicControlEvent::SymbolicControlEvent(const SymbolicControlEvent& other)
    : NoteGroupEvent(other), symbol(other.symbol), endSymbol(other.endSymbol), length(other.length) {}

Object* SymbolicControlEvent::clone() const { return new SymbolicControlEvent(*this); }

bool SymbolicControlEvent::symbolHasLength(std::int32_t code) {
    // Codes of symbols drawn over a span of time. The leading 0 means that an event without a
    // symbol code also counts as having a length.
    static constexpr std::int32_t kLineSymbols[] = {
        0,
        eventKindTag("cres"),
        eventKindTag("dimi"),
        eventKindTag("hpcr"),
        eventKindTag("hpdi"),
        eventKindTag("oc1u"),
        eventKindTag("oc1d"),
        eventKindTag("oc2u"),
        eventKindTag("oc2d"),
        eventKindTag("slur"),
        eventKindTag("vibr"),
        eventKindTag("wvib"),
        eventKindTag("trlF"),
        eventKindTag("trlN"),
        eventKindTag("trlS"),
        eventKindTag("trll"),
        eventKindTag("trHT"),
        eventKindTag("trWT"),
    };
    for (const std::int32_t line : kLineSymbols)
        if (line == code) return true;
    return false;
}

double SymbolicControlEvent::getEndTime() const { return hasLength() ? start + length : start; }

void SymbolicControlEvent::setEndTime(double time) {
    // For a line symbol starting at 4, a time of 6 sets length 2; a time of 4 or less changes
    // nothing.
    if (hasLength() && time > start) length = time - start;
}

bool SymbolicControlEvent::load(const Storage& storage) {
    if (!NoteGroupEvent::load(storage)) return false;
    // The defaults must match the values that saveOutput leaves out, or a saved event would come
    // back different.
    symbol = eventkeys::integerOr(storage, "symbol", 0);
    length = eventkeys::numberOr(storage, "length", 0);
    iid = eventkeys::integerOr(storage, "iid", -1);
    endSymbol = eventkeys::integerOr(storage, "endSymbol", 0);
    const bool above = eventkeys::flagKey(storage, "above");
    setFlag(kAbove, above);
    // At most one side: "above" wins and "below" is then not read.
    setFlag(kBelow, !above && eventkeys::flagKey(storage, "below"));
    return true;
}

bool SymbolicControlEvent::saveOutput(const OutputStorage& storage) const {
    if (!NoteGroupEvent::saveOutput(storage)) return false;
    IAttributeHandler& out = storage.getReceiver();
    out.setValueByName("symbol", Variant(symbol));
    // Tested by value, not by hasLength, so a length survives saving even while the symbol does
    // not use it.
    if (length != 0) out.setValueByName("length", Variant(length));
    if (iid != -1) out.setValueByName("iid", Variant(iid));
    if (endSymbol != 0) out.setValueByName("endSymbol", Variant(endSymbol));
    if (isFlagSet(kAbove))
        out.setValueByName("above", Variant(1));
    else if (isFlagSet(kBelow))
        out.setValueByName("below", Variant(1));
    return true;
}

void SymbolicControlEvent::writeRecord(std::byte* record, std::int32_t size) const {
    NoteGroupEvent::writeRecord(record, size);
    // A buffer too short for the full record gets the base part only, never half of these fields.
    if (size < kRecordSize) return;
    putField<std::int32_t>(record, 24, symbol);
    // Fills bytes 28..31, between the symbol and the double at 32, so that no old buffer contents
    // remain there.
    putField<std::int32_t>(record, 28, 0);
    putField<double>(record, 32, hasLength() ? length : 0.0);
}

void SymbolicControlEvent::readRecord(const std::byte* record, std::int32_t size) {
    NoteGroupEvent::readRecord(record, size);
    if (size < kRecordSize) return;
    symbol = getField<std::int32_t>(record, 24);
    // A symbol without length was written with 0, so its stored length does not survive this round
    // trip.
    length = getField<double>(record, 32);
}

// ---- SymbolicControlEventList ----------------------------------------------------------------------------

Object* SymbolicControlEventList::clone() const { return new SymbolicControlEventList(*this); }

TimeEvent* SymbolicControlEventList::createEvent(const Attributes&) const { return new SymbolicControlEvent; }

void SymbolicControlEventList::signal(IMessage& message) {
    // Counted before the base class handles the message, so code it reaches already sees the new
    // number.
    if (std::strcmp(message.getID().str(), "changed") == 0) ++changeCount;
    TimeEventWithIDList::signal(message);
}

} // namespace tz

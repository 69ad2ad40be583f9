// SymbolicControlEvent: a notation symbol placed over a group of notes (an articulation, a dynamic, a
// hairpin, a slur, an ottava line, a trill), with an optional end symbol and length, drawn above or below
// the staff; SymbolicControlEventList keeps them with ids and counts its change signals.
#pragma once

#include "music/model/events/MidiEvents.h"
#include "music/model/events/TimeEventList.h"

#include <cstdint>

namespace tz {

class SymbolicControlEvent : public NoteGroupEvent {
    DECLARE_CLASS(SymbolicControlEvent, NoteGroupEvent)
public:
    enum Flags : std::uint32_t { kAbove = 0x800, kBelow = 0x1000 };
    static constexpr std::int32_t kRecordSize = 40;

    SymbolicControlEvent() = default;
    /** Group, symbols, length and flags (not the selection); id -1, vertical 0. */
    SymbolicControlEvent(const SymbolicControlEvent& other);

    std::int32_t getSymbol() const { return symbol; }
    void setSymbol(std::int32_t code) { symbol = code; }
    std::int32_t getEndSymbol() const { return endSymbol; }
    void setEndSymbol(std::int32_t code) { endSymbol = code; }
    double getLength() const { return length; }
    void setLength(double value) { length = value; }

    /** Whether a symbol spans a length: 0 (no symbol) and the 17 line-like codes. */
    static bool symbolHasLength(std::int32_t code);

    bool hasLength() const override { return symbolHasLength(symbol); }
    /** start + length for a symbol with a length, else start. */
    double getEndTime() const override;
    /** Only for a symbol with a length, and only to a time after the start. */
    void setEndTime(double time) override;
    std::int32_t getVertical() const override { return vertical; }
    void setVertical(std::int32_t value) override { vertical = value; }
    std::int32_t getID() const override { return iid; }
    void setID(std::int32_t id) override { iid = id; }

    std::int32_t getKind() const override { return eventKindTag("SymC"); }
    std::int32_t getDataSize() const override { return kRecordSize; }

    Object* clone() const override;
    /** "group", "symbol", "length", "iid", "endSymbol", "above" (which clears "below"), "below". */
    bool load(const Storage& storage) override;
    bool saveOutput(const OutputStorage& storage) const override;

protected:
    void writeRecord(std::byte* record, std::int32_t size) const override;
    void readRecord(const std::byte* record, std::int32_t size) override;

private:
    std::int32_t iid = -1;
    std::int32_t symbol = 0;
    std::int32_t endSymbol = 0;
    double length = 0;
    std::int32_t vertical = 0;
};

/** Symbolic control events with ids; counts the "changed" signals it sends. */
class SymbolicControlEventList : public TimeEventWithIDList {
    DECLARE_CLASS(SymbolicControlEventList, TimeEventWithIDList)
public:
    SymbolicControlEventList() = default;
    SymbolicControlEventList(const SymbolicControlEventList& other)
        : TimeEventWithIDList(other), changeCount(other.changeCount) {}

    std::int32_t getChangeSignalCount() const { return changeCount; }

    void signal(IMessage& message) override;
    Object* clone() const override;

protected:
    TimeEvent* createEvent(const Attributes& entry) const override;

private:
    std::int32_t changeCount = 0;
};

} // namespace tz

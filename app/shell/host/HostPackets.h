// What the host client does with the host's meter records and how it lists the song's markers and arranger
// sections in its marker menu; apart from the host client so that both can be driven on their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tz {

class Component;
class DAWChannelGroup;
class DAWDataModel;
class ICommandHandler;
class IImage;
class IMenu;
struct MeterPacket;

/** Where meter records go: the groups by group number (null: the record's descriptors for it are skipped)
    and the host's "activity" component (null: activity records change nothing). */
struct MeterTargets {
    std::array<DAWChannelGroup*, 5> groups{};
    Component* activity = nullptr;
};

namespace HostMeters {
inline constexpr float kFloorDecibels = -144.f;
inline constexpr float kSpanDecibels = 154.f;
/** The level in dB of a value between 0 and 1 ('MB', 'MS'). */
inline float levelOf(float normalised) { return normalised * kSpanDecibels + kFloorDecibels; }
/** The level in dB of an 'MR' entry's value. */
inline float levelOfEntry(std::uint16_t value) {
    return static_cast<float>(value) * kSpanDecibels / 65535.f + kFloorDecibels;
}
/** The gain reduction in dB of a value between 0 and 1. */
inline float reductionOf(float normalised) { return kFloorDecibels * normalised; }
} // namespace HostMeters

/** Applies a meter record that read: levels and gain reduction to the channels of the groups its
    descriptors name (group numbers of 5 or more, and missing groups, skipped; no channel past the group's
    visible count, no value past the descriptor's), each channel's meter publishing once ('MR': once per
    descriptor); 'Actv' to the first six parameters of the activity component, without update. */
void applyMeterRecord(const MeterPacket& record, const MeterTargets& targets);
/** applyMeterRecord of the bytes of a record as it came (length bytes at data): byte levels are converted
    where they lie instead of copied first. record takes what is read and is kept between calls by the
    caller (it is 1.3 KB). False, nothing applied, when the record is dropped. */
bool applyMeterBytes(const void* data, std::size_t length, MeterPacket& record, const MeterTargets& targets);

/** Command items for the markers and arranger sections of data, walked together by start: a section and a
    marker at one start make one item of the section (titled "section, marker"); named markers are numbered
    ("Marker"/"Recall Marker %d", markerHandler), sections too ("Arranger"/"Locate Arranger Section %d",
    sectionHandler); an entry with a colour gets a 14 by 14 icon of it. */
void fillSongMenu(IMenu& menu, const DAWDataModel& data, ICommandHandler* markerHandler,
                  ICommandHandler* sectionHandler);

/** A 14 by 14 image filled with an ARGB colour word, or null. */
IImage* makeColorIcon(std::uint32_t argb);

} // namespace tz

/*
 * Applies the host's meter records to the mirrored channels and lists a song's markers and
 * sections as menu items. Bytes enter through applyMeterBytes, which converts byte levels where
 * they lie and copies the value area of other records for applyMeterRecord; that function picks a
 * path by the record's code and kind. A descriptor names a group and a run of values, which the
 * helpers spread over the group's visible channels. Levels are written to a meter first and
 * flushed afterwards, so a pair is published together. The menu and icon functions share no state
 * with the meter path.
 */
#include "app/shell/host/HostPackets.h"

#include "app/mixer/DAWChannel.h"
#include "app/mixer/DAWChannelGroup.h"
#include "app/show/DAWDataModel.h"
#include "app/show/TimeEntry.h"
#include "audio/displays/meters/MeterDisplayModel.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/components/Component.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ParamValues.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/protocol/MeterPacket.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace tz {
namespace {

using Row = MeterDisplayModel::Row;

std::int32_t meterChannelsOf(const MeterDisplayModel& model) { return model.getMaskChannelCount(); }

DAWChannel* channelAt(const DAWChannelGroup& group, std::int32_t index) { return group.channelAt(index); }

/** The level in dB of each 'MB' value: a record converts up to 1024 of them. */
const std::array<double, 256>& byteLevels() {
    // Filled at the first call and shared from then on. Byte 0 gives -144 dB, 51 gives 0.2 * 154 -
    // 144 = -113.2 dB and 255 gives 10 dB.
    static const std::array<double, 256> table = [] {
        std::array<double, 256> levels{};
        for (std::size_t v = 0; v < levels.size(); ++v)
            levels[v] = HostMeters::levelOf(static_cast<float>(v) / 255.f);
        return levels;
    }();
    return table;
}

/** A host level to a strip: through the level block when the model mirrors the channel's parameters. */
[[gnu::always_inline]] inline void writeLevel(MeterDisplayModel& model, MeterLevelBlock& levels,
                                              std::int32_t channel, double decibels) {
    // False means the block did not take the level, so it goes through the model's own setter
    // instead.
    if (!MeterDisplayModel::setMirroredLevelAndHold(levels, channel, decibels))
        model.setLevelAndHold(channel, decibels);
}

/** Levels to the group's visible channels: decibelsAt(k) is the descriptor's value k in dB. */
template <class Decibels>
void applyLevels(DAWChannelGroup& group, std::size_t count, Decibels decibelsAt) {
    // k counts values, not strips, because a strip with more than one channel takes two. With four
    // values and strips of one, two and one channels, the strips get value 0, values 1 and 2, and
    // value 3. With two values the second strip would need 1 and 2, so the walk ends there and
    // value 1 is not used.
    std::size_t k = 0;
    // Levels need the model's block only: the blocks of a group's strips lie side by side.
    group.forEachMeterPlace([&](const DAWChannelGroup::MeterPlace& place) {
        if (k >= count) return false;
        // A place without a model still uses up one value, which keeps the later strips in step
        // with the record.
        if (!place.model) {
            ++k;
            return true;
        }
        MeterDisplayModel& model = *place.model;
        MeterLevelBlock& levels = *place.levels;
        // A meter with more than two channels also takes two values; its further channels are left
        // as they are.
        if (levels.maskChannels > 1) {
            // A pair cut by the end of the descriptor is not half applied.
            if (k + 1 >= count) return false;
            writeLevel(model, levels, 0, decibelsAt(k));
            writeLevel(model, levels, 1, decibelsAt(k + 1));
            k += 2;
        } else {
            writeLevel(model, levels, 0, decibelsAt(k));
            ++k;
        }
        // Flushed once both channels are written, so a pair makes one publication.
        MeterDisplayModel::flushChanges(model, levels);
        return true;
    });
}

// Takes one value per channel whatever the width of its meter, unlike applyLevels; j indexes both
// the channel and the value, so a skipped channel does not shift the others.
void applyReduction(DAWChannelGroup& group, const float* values, std::size_t count) {
    const std::int32_t channels = group.visibleCount();
    for (std::int32_t j = 0; j < channels && static_cast<std::size_t>(j) < count; ++j) {
        MeterDisplayModel* model = group.meterModelAt(j);
        if (!model) continue;
        if (IParameter* parameter = channelAt(group, j)->findParameterByTag(DAWChannel::kReductionTag)) {
            // The value is bounded before it is compared; otherwise one outside the parameter's
            // range would differ from the stored value with each record and mark the meter again.
            // A value of 0.25 becomes -36 dB before bounding.
            const Variant bounded = parameter->boundValue(
                Variant(static_cast<double>(HostMeters::reductionOf(values[static_cast<std::size_t>(j)]))));
            if (bounded.asDouble() != parameter->getValue().asDouble()) {
                parameter->setValue(bounded, false);
                model->setFlag(MeterDisplayModel::kPending, true);
            }
        }
        // The channel's idle pass redraws it; levels are not touched, so nothing is published here.
    }
}

// Entries are read in order: one that selects a channel directs the level entries after it to that
// channel until the next selection. The selection starts empty for each descriptor, so levels
// ahead of the first selecting entry are dropped.
void applyEntries(DAWChannelGroup& group, const MeterPacket& record, const MeterDescriptor& descriptor) {
    const std::int32_t channels = group.visibleCount();
    DAWChannel* selected = nullptr;
    for (std::size_t i = descriptor.first; i < std::size_t{descriptor.first} + descriptor.count; ++i) {
        const MeterEntry entry = record.entry(i);
        if ((entry.flags & MeterEntry::kKindBits) == MeterEntry::kSelectsChannel) {
            // The channel being left is published before the switch, since its levels have been
            // written but not flushed.
            if (selected) selected->getMeterModel().flushChanges();
            // A channel this client does not show ends the selection, so its levels reach no other strip.
            selected = entry.value < channels ? channelAt(group, entry.value) : nullptr;
            continue;
        }
        if (!selected) continue;
        MeterDisplayModel& model = selected->getMeterModel();
        // The bits above the lowest two hold the channel within the meter, so flags of 4 to 7 mean
        // meter channel 1. A channel the model does not have is ignored.
        const std::int32_t meterChannel = entry.flags >> 2;
        if (meterChannel < meterChannelsOf(model))
            model.setLevelAndHold(meterChannel, HostMeters::levelOfEntry(entry.value));
    }
    // No selecting entry follows the last channel, so its levels are published here.
    if (selected) selected->getMeterModel().flushChanges();
}

void applyActivity(Component& activity, const float* values, std::size_t count) {
    // Values go to parameters by position, not by tag; a component with fewer than six takes what
    // it has room for.
    const std::int32_t used = static_cast<std::int32_t>(count < 6 ? count : 6);
    for (std::int32_t i = 0; i < used && i < activity.parameterCount(); ++i)
        if (IParameter* parameter = activity.parameterAt(i)) parameter->setNormalized(values[i], false);
}

/** The levels of an 'MB' record whose value area is at area. */
void applyByteLevels(const MeterPacket& record, const std::uint8_t* area, const MeterTargets& targets) {
    const std::array<double, 256>& levels = byteLevels();
    for (const MeterDescriptor& d : record.usedDescriptors()) {
        // The group number comes from the record, so it is checked against the array before it is
        // used as an index.
        if (d.group >= targets.groups.size()) continue;
        if (DAWChannelGroup* group = targets.groups[d.group]) {
            // Byte levels take one byte each, so the descriptor's first value is also its byte
            // offset in the area.
            const std::uint8_t* values = area + d.first;
            applyLevels(*group, d.count, [&](std::size_t k) { return levels[values[k]]; });
        }
    }
}

} // namespace

bool applyMeterBytes(const void* data, std::size_t length, MeterPacket& record, const MeterTargets& targets) {
    TZ_ASSERT_MAIN_THREAD();
    if (!MeterPacket::readHeader(data, length, record)) return false;
    const std::uint8_t* area = static_cast<const std::uint8_t*>(data) + MeterPacket::kValueAreaOffset;
    // This path does not copy the value area, so the caller must not expect these levels in
    // record.area afterwards.
    if (record.code == PacketCode::kMeterB && record.kind == MeterPacket::kLevels) {
        // Most records: every strip's levels, each read once.
        applyByteLevels(record, area, targets);
        return true;
    }
    // The other kinds are read through the record, so their values have to be in it before
    // applyMeterRecord runs.
    std::memcpy(record.area.data(), area, MeterPacket::kValueAreaSize);
    applyMeterRecord(record, targets);
    return true;
}

void applyMeterRecord(const MeterPacket& record, const MeterTargets& targets) {
    TZ_ASSERT_MAIN_THREAD();
    // Handled first because these records carry entries that name their own channels, not a plain
    // run of values. One of any kind other than levels is dropped.
    if (record.code == PacketCode::kMeterR) {
        if (record.kind != MeterPacket::kLevels) return;
        for (const MeterDescriptor& d : record.usedDescriptors())
            if (d.group < targets.groups.size())
                if (DAWChannelGroup* group = targets.groups[d.group]) applyEntries(*group, record, d);
        return;
    }
    if (record.kind == MeterPacket::kLevels) {
        if (record.code == PacketCode::kMeterB) {
            applyByteLevels(record, record.area.data(), targets);
            return;
        }
        // Levels are converted where they are used: most records carry them, for every channel.
        for (const MeterDescriptor& d : record.usedDescriptors()) {
            if (d.group >= targets.groups.size()) continue;
            if (DAWChannelGroup* group = targets.groups[d.group])
                applyLevels(*group, d.count, [&](std::size_t k) {
                    // k counts from the start of the descriptor, while level() takes an index into
                    // the whole record.
                    return static_cast<double>(HostMeters::levelOf(record.level(d.first + k)));
                });
        }
        return;
    }
    // Activity and reduction records are converted in one go, and a descriptor's first then
    // indexes this array.
    std::array<float, MeterPacket::kMaxValues> values;
    const std::size_t count = record.convertLevels(values);
    if (record.kind == MeterPacket::kActivity) {
        if (targets.activity) applyActivity(*targets.activity, values.data(), count);
        return;
    }
    if (record.kind != MeterPacket::kReduction) return;
    for (const MeterDescriptor& d : record.usedDescriptors()) {
        if (d.group >= targets.groups.size()) continue;
        if (DAWChannelGroup* group = targets.groups[d.group])
            applyReduction(*group, values.data() + d.first, d.count);
    }
}

// The caller owns the reference returned and has to adopt or release it.
IImage* makeColorIcon(std::uint32_t argb) {
    auto bitmap = adoptRef(ZorvCreateBitmap(14, 14, kBitmapARGB32, 1.f));
    BitmapPixels pixels;
    if (!bitmap || !ZorvGetBitmapPixels(bitmap.get(), pixels)) return nullptr;
    const std::uint32_t alpha = argb >> 24;
    // Adding 127 rounds to the nearest value instead of down: a channel of 101 at alpha 128 gives
    // 13055 / 255 = 51, where plain division would give 50. Full alpha leaves a channel unchanged.
    const auto premultiplied = [alpha](std::uint32_t channel) { return (channel * alpha + 127) / 255; };
    const std::uint32_t word = (alpha << 24) | (premultiplied((argb >> 16) & 0xFF) << 16) |
                               (premultiplied((argb >> 8) & 0xFF) << 8) | premultiplied(argb & 0xFF);
    for (std::int32_t y = 0; y < pixels.height; ++y) {
        // Rows are reached by the stride and not by the width, since a row in memory may be longer
        // than its pixels.
        auto* row =
            reinterpret_cast<std::uint32_t*>(pixels.data + static_cast<std::ptrdiff_t>(y) * pixels.stride);
        for (std::int32_t x = 0; x < pixels.width; ++x)
            row[x] = word;
    }
    ZorvBitmapPixelsChanged(bitmap.get());
    return bitmap.detach();
}

// Merges two lists that must both be in order of start, taking the earlier entry at each step.
// Markers at 0 and 8 with sections at 0 and 4 give the joined item, then the section at 4, then
// the marker at 8.
void fillSongMenu(IMenu& menu, const DAWDataModel& data, ICommandHandler* markerHandler,
                  ICommandHandler* sectionHandler) {
    const TimeEntryList& markers = data.markers;
    const TimeEntryList& sections = data.arrangerSections;
    std::int32_t m = 0;
    std::int32_t s = 0;
    // These count the items made, not list positions: a marker without a name, or one joined to a
    // section, takes no number. The number in a marker command is therefore not an index into
    // data.markers.
    std::int32_t markerNumber = 0;
    std::int32_t sectionNumber = 0;
    const auto setIcon = [](IMenuItem* item, std::uint32_t color) {
        // Colour 0 stands for no colour, and such an item stays without an icon.
        if (!item || color == 0) return;
        auto icon = adoptRef(makeColorIcon(color));
        if (icon) item->setItemProperty(IMenuItem::kItemIcon, objectValue(icon.get()));
    };
    while (m < markers.count() || s < sections.count()) {
        const TimeEntry* marker = m < markers.count() ? &markers.at(m) : nullptr;
        const TimeEntry* section = s < sections.count() ? &sections.at(s) : nullptr;
        const TimeEntry* consumed = nullptr;
        // One marker is joined to the section; a second marker at the same start is met in the
        // next round and gets an item of its own.
        if (marker && section && marker->start == section->start) {
            consumed = marker;
            ++m;
            marker = nullptr;
        } else if (marker && section) {
            if (marker->start < section->start)
                section = nullptr;
            else
                marker = nullptr;
        }
        char command[64];
        if (marker) {
            ++m;
            // m has already moved on, so skipping an unnamed marker still brings the loop nearer
            // its end.
            if (marker->name[0] == '\0') continue;
            std::snprintf(command, sizeof command, "Recall Marker %d", ++markerNumber);
            setIcon(menu.addCommandItem(marker->name, "Marker", command, markerHandler), marker->color);
            continue;
        }
        // section is not null here: the loop condition leaves at least one entry, and the choice
        // above clears marker only when a section is there to be used. A section gets an item and
        // a number even without a name, unlike a marker.
        ++s;
        std::string title = section->name;
        if (consumed && consumed->name[0] != '\0') title.append(", ").append(consumed->name);
        std::snprintf(command, sizeof command, "Locate Arranger Section %d", ++sectionNumber);
        setIcon(menu.addCommandItem(title.c_str(), "Arranger", command, sectionHandler), section->color);
    }
}

} // namespace tz

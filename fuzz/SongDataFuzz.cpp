// Fuzz target: the host's song data on the client. The first byte picks the reader. 0: the rest is an
// event-data block, decoded as a replace and as an append into a data model with its time source (lyrics
// rebuild their regions); a block that reads is written again and must read back equal. 1: the rest is a
// time record for the transport time state (short input: zero-filled), whose display texts are made for
// every value. 2: the rest is a music-input record, which must write back as it read.
#include "app/show/DAWDataModel.h"
#include "app/show/MusicInputComponent.h"
#include "app/show/TimeEntry.h"
#include "app/show/TimePacket.h"
#include "app/show/TransportTimeState.h"
#include "fuzz/FuzzSupport.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/SignalHandler.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace tz;

bool sameEntries(const TimeEntryList& a, const TimeEntryList& b) {
    if (a.kind != b.kind || a.count() != b.count()) return false;
    for (std::int32_t i = 0; i < a.count(); ++i) {
        const TimeEntry& x = a.at(i);
        const TimeEntry& y = b.at(i);
        if (x.kind != y.kind || x.flags != y.flags || x.color != y.color || x.getName() != y.getName() ||
            std::memcmp(&x.start, &y.start, sizeof x.start) != 0 ||
            std::memcmp(&x.end, &y.end, sizeof x.end) != 0)
            return false;
    }
    return true;
}

void eventData(const std::uint8_t* data, std::size_t size) {
    TimeEntryList read;
    if (EventDataBlock::read(data, size, read) == EventDataBlock::Result::ok) {
        if (read.count() > TimeEntryList::kMaxEntries) std::abort();
        const std::vector<std::uint8_t> written = EventDataBlock::write(read.kind, read.all());
        TimeEntryList again;
        if (EventDataBlock::read(written.data(), written.size(), again) != EventDataBlock::Result::ok ||
            !sameEntries(read, again))
            std::abort();
    }
    auto state = makeRef<TransportTimeState>(nullptr);
    auto model = makeRef<DAWDataModel>();
    model->setSource(makeRef<SongTimeSource>(*state, *model).get());
    for (const std::uint32_t subkind : {EventListRecord::kReplace, EventListRecord::kAppend}) {
        const std::vector<std::uint8_t> record =
            EventListRecord{subkind, size ? data : nullptr, static_cast<std::uint32_t>(size)}.write();
        model->handleEventListPacket(record.data(), record.size());
    }
    ZorvGetSignalHandler().pump();
}

void timeRecord(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(TimePacket::kSize, 0);
    std::memcpy(bytes.data(), data, std::min<std::size_t>(size, bytes.size()));
    TimePacket packet;
    if (!TimePacket::read(bytes.data(), bytes.size(), packet)) return;
    if (packet.count > TimePacket::kMaxValues) std::abort();
    for (std::int32_t i = 0; i < TimePacket::kMaxValues; ++i)
        if (packet.formatField(i, 4).size() > 64) std::abort();
    auto state = makeRef<TransportTimeState>(nullptr);
    state->onTimePacket(packet);
    state->makeTimePacket(state->getCursor());
}

void musicInput(const std::uint8_t* data, std::size_t size) {
    MusicInputPacket packet;
    if (!MusicInputPacket::read(data, size, packet)) return;
    const std::vector<std::uint8_t> written = packet.write();
    MusicInputPacket again;
    if (!MusicInputPacket::read(written.data(), written.size(), again) || again.subcode != packet.subcode ||
        again.note != (packet.note & 0x7F))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::silenceDebugOutput();
    if (size == 0) return 0;
    switch (data[0] % 3) {
    case 0:
        eventData(data + 1, size - 1);
        break;
    case 1:
        timeRecord(data + 1, size - 1);
        break;
    default:
        musicInput(data + 1, size - 1);
        break;
    }
    return 0;
}

// Fuzz target: received parameter packets and keep-alives. The input is the packet as the transport
// delivers it. A packet that reads is built again from what was read and must read back the same.
#include "foundation/objects/core/MutableCString.h"
#include "fuzz/FuzzSupport.h"
#include "zadavu/protocol/ParameterPackets.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace tz;

std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

/** The packet the builders make from a read view (ids included). */
ParamPacketBuffer rebuild(const ParamPacketView& view) {
    ParamPacketBuffer packet;
    switch (view.code()) {
    case PacketCode::kParamValue:
        packet = makeValuePacket(view.path, view.flags, view.value);
        break;
    case PacketCode::kParamColor:
        packet = makeColorPacket(view.path, view.flags, view.color);
        break;
    case PacketCode::kParamString:
        packet = makeStringPacket(view.path, view.flags, view.text);
        break;
    case PacketCode::kParamMenu:
        packet = makeMenuPacket(view.path, view.flags, view.text);
        break;
    case PacketCode::kParamIncrement:
        packet = makeIncrementPacket(view.path, view.flags, view.steps);
        break;
    case PacketCode::kParamEdit:
        packet = makeEditPacket(view.path, view.editBegins());
        break;
    case PacketCode::kParamList: {
        // One item holding the whole text: joining it changes nothing.
        const std::vector<std::string> items{std::string(view.text)};
        packet = makeListPacket(view.path, view.flags, view.value, items);
        break;
    }
    case PacketCode::kParamRange: {
        ParamRangeRecord range{view.value,
                               view.min,
                               view.max,
                               view.mid,
                               view.def,
                               std::string(view.curve),
                               std::string(view.units)};
        packet = makeRangePacket(view.path, view.flags, range);
        break;
    }
    default:
        std::abort();
    }
    packet.setEndpoints(view.header.senderId, view.header.targetId);
    return packet;
}

void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::silenceDebugOutput();
    // The packet in a block of its own, so reading past it is caught.
    const std::vector<std::uint8_t> bytes(data, data + size);
    const std::uint8_t* packet = bytes.empty() ? nullptr : bytes.data();

    PacketHeader header;
    (void)readKeepAlive(packet, bytes.size(), header);

    ParamPacketView view;
    if (!readParamPacket(packet, bytes.size(), view)) return 0;
    if (view.code() == PacketCode::kParamList) { // the items as a client reads them
        CStringTokenizer items(view.text.data(), CStringTokenizer::kSkipEmpty);
        char delimiter = 0;
        while (const char* item = items.next("\n", delimiter))
            check(*item != 0 && *item != '\n');
    }

    const ParamPacketBuffer built = rebuild(view);
    ParamPacketView again;
    check(readParamPacket(built.data(), built.size(), again));
    check(again.header.code == view.header.code && again.header.size == view.header.size);
    check(again.header.senderId == view.header.senderId && again.header.targetId == view.header.targetId);
    check(again.path == view.path && again.text == view.text);
    check(again.curve == view.curve && again.units == view.units);
    // "PE" keeps only the edit bit of its flags.
    check(view.code() == PacketCode::kParamEdit ? again.flags == (view.flags & ParamPacketFlags::kEditBegins)
                                                : again.flags == view.flags);
    check(again.color == view.color && again.steps == view.steps);
    check(bitsOf(again.value) == bitsOf(view.value) && bitsOf(again.min) == bitsOf(view.min));
    check(bitsOf(again.max) == bitsOf(view.max) && bitsOf(again.mid) == bitsOf(view.mid));
    check(bitsOf(again.def) == bitsOf(view.def));
    return 0;
}

// Private parts of the network library shared by its sources: wire constants, frame checks and codec.
#pragma once

#include "platform/text/Utf.h"
#include "platform/trunnel/NetworkManager.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace asio::ip {
class address;
}

namespace tz::trunnel {

/** Each side of a TCP link first sends these 8 bytes: magic, version (uint16 LE), zero (uint16). */
inline constexpr std::size_t kHelloSize = 8;
inline constexpr std::array<std::uint8_t, 4> kHelloMagic{'T', 'Z', 'T', 'L'};
inline constexpr std::uint16_t kWireVersion = 1;
std::array<std::uint8_t, kHelloSize> helloBytes();
bool isValidHello(const std::uint8_t* bytes);

/** Frames: uint32 LE length L, then L bytes; L = 0 is a keep-alive. */
inline constexpr std::size_t kFrameLengthSize = 4;

inline std::uint32_t readU32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}
inline void writeU32(std::uint8_t* bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

/** What a received frame of L > 0 bytes is worth; anything but ok is dropped and the link goes on. */
enum class FrameVerdict {
    ok,
    shorterThanHeader, ///< L below 16
    sizeWordBelowHeader,
    sizeWordOverLimit,  ///< above the record limit
    sizeWordPastFrame,  ///< the size word claims more than L
    bodyOnPlainCode,    ///< L above the size word on a code without a body
    bodyLengthMismatch, ///< size word + body length differ from L
};
inline FrameVerdict checkFrame(const std::uint8_t* payload, std::uint32_t length) {
    if (length < static_cast<std::uint32_t>(kTrunnelHeaderSize)) return FrameVerdict::shorterThanHeader;
    const auto code = static_cast<std::int32_t>(readU32(payload));
    const auto size = static_cast<std::int32_t>(readU32(payload + 4));
    if (size < kTrunnelHeaderSize) return FrameVerdict::sizeWordBelowHeader;
    if (size > kTrunnelMaxRecordSize) return FrameVerdict::sizeWordOverLimit;
    if (static_cast<std::uint32_t>(size) > length) return FrameVerdict::sizeWordPastFrame;
    if (trunnelCodeHasBody(code) && size >= kTrunnelBodyRecordSize) {
        const std::uint64_t bodyLength = readU32(payload + kTrunnelBodyLengthOffset);
        if (static_cast<std::uint64_t>(size) + bodyLength != length) return FrameVerdict::bodyLengthMismatch;
        return FrameVerdict::ok;
    }
    if (static_cast<std::uint32_t>(size) != length) return FrameVerdict::bodyOnPlainCode;
    return FrameVerdict::ok;
}
const char* verdictText(FrameVerdict verdict);

/** A frame ready to write: length prefix, the record (body address zeroed) and the body. The caller has
    checked the record as send does. */
std::vector<std::uint8_t> encodeFrame(const std::uint8_t* record, std::int32_t size, const void* body,
                                      std::uint32_t bodyLength);
/** The bytes of that frame: the length prefix, the record and the body. */
inline std::size_t frameSize(std::int32_t size, std::uint32_t bodyLength) {
    return kFrameLengthSize + static_cast<std::size_t>(size) + bodyLength;
}
/** encodeFrame into out, which holds frameSize(size, bodyLength) bytes. */
inline void encodeFrameInto(std::uint8_t* out, const std::uint8_t* record, std::int32_t size,
                            const void* body, std::uint32_t bodyLength) {
    const auto recordSize = static_cast<std::size_t>(size);
    writeU32(out, static_cast<std::uint32_t>(recordSize + bodyLength));
    std::memcpy(out + kFrameLengthSize, record, recordSize);
    if (trunnelCodeHasBody(static_cast<std::int32_t>(readU32(record))) && size >= kTrunnelBodyRecordSize) {
        // The address means nothing to the peer; it goes out as zero.
        std::memset(out + kFrameLengthSize + kTrunnelBodyAddressOffset, 0, sizeof(void*));
        if (bodyLength > 0) std::memcpy(out + kFrameLengthSize + recordSize, body, bodyLength);
    } else if (bodyLength > 0) {
        std::memset(out + kFrameLengthSize + recordSize, 0, bodyLength);
    }
}

/** A record to go out as a frame, its target word written as the target's own id in its process. */
struct OutgoingRecord {
    const std::uint8_t* record;
    std::int32_t size;
    const void* body;
    std::uint32_t bodyLength;
    std::int32_t peerTarget;
};
/** encodeFrameInto for an outgoing record, its target word written. */
inline void encodeRecordFrameInto(std::uint8_t* out, const OutgoingRecord& outgoing) {
    encodeFrameInto(out, outgoing.record, outgoing.size, outgoing.body, outgoing.bodyLength);
    writeU32(out + kFrameLengthSize + 12, static_cast<std::uint32_t>(outgoing.peerTarget));
}

/** Records of at most this many bytes (most are) are made in blocks of kSmallFrameBlock bytes, a body of at
    most as many after the record in the same block, so that the block of one delivered can serve the next. */
inline constexpr std::size_t kSmallRecordBlock = 256;
inline constexpr std::size_t kSmallFrameBlock = 2 * kSmallRecordBlock;

/** A checked frame turned back into a record and its body, the record's body address pointing at the
    body copy (null when it is empty), or at the body in the payload itself when it is not copied (its
    bytes are kept by the caller). */
struct RebuiltRecord {
    std::int32_t code = 0;
    std::int32_t size = 0;
    std::unique_ptr<std::byte[]> record;
    std::unique_ptr<std::byte[]> body;
    bool smallBlock = false;  ///< record is a block of kSmallFrameBlock bytes
    bool bodyInBlock = false; ///< the body copy lies in the record's block, after the record
};
/** spare, when given, is a block of kSmallFrameBlock bytes: a small record is made in it rather than in a
    new one (a large record leaves it unused, and it is freed). */
inline RebuiltRecord rebuildRecord(const std::uint8_t* payload, std::uint32_t length,
                                   std::unique_ptr<std::byte[]> spare = {}, bool copyBody = true) {
    RebuiltRecord out;
    out.code = static_cast<std::int32_t>(readU32(payload));
    out.size = static_cast<std::int32_t>(readU32(payload + 4));
    const auto size = static_cast<std::size_t>(out.size);
    out.smallBlock = size <= kSmallRecordBlock;
    if (!out.smallBlock)
        out.record = std::make_unique_for_overwrite<std::byte[]>(size);
    else if (spare)
        out.record = std::move(spare);
    else
        out.record = std::make_unique_for_overwrite<std::byte[]>(kSmallFrameBlock);
    std::memcpy(out.record.get(), payload, size);
    if (trunnelCodeHasBody(out.code) && out.size >= kTrunnelBodyRecordSize) {
        const std::byte* bodyAddress = nullptr;
        const std::size_t bodyLength = length - size;
        if (bodyLength > 0 && !copyBody) {
            bodyAddress = reinterpret_cast<const std::byte*>(payload + size);
        } else if (bodyLength > 0 && out.smallBlock && bodyLength <= kSmallFrameBlock - kSmallRecordBlock) {
            std::byte* inBlock = out.record.get() + kSmallRecordBlock;
            std::memcpy(inBlock, payload + size, bodyLength);
            bodyAddress = inBlock;
            out.bodyInBlock = true;
        } else if (bodyLength > 0) {
            out.body = std::make_unique_for_overwrite<std::byte[]>(bodyLength);
            std::memcpy(out.body.get(), payload + size, bodyLength);
            bodyAddress = out.body.get();
        }
        std::memcpy(out.record.get() + kTrunnelBodyAddressOffset, &bodyAddress, sizeof(bodyAddress));
    }
    return out;
}

/** The int32 at offset of a record (little-endian, any alignment). */
inline std::int32_t readInt32(const void* record, std::size_t offset) {
    return static_cast<std::int32_t>(readU32(static_cast<const std::uint8_t*>(record) + offset));
}
inline void writeInt32(std::byte* record, std::size_t offset, std::int32_t value) {
    writeU32(reinterpret_cast<std::uint8_t*>(record) + offset, static_cast<std::uint32_t>(value));
}
/** A packet code's two letters for report lines ('?' for an unprintable one). */
std::string codeText(std::int32_t code);

/** A packet handed to send, its header read and its limits checked. */
struct OutgoingPacket {
    const void* record = nullptr;
    std::int32_t code = 0;
    std::int32_t size = 0;
    std::int32_t sender = 0;
    std::int32_t target = 0;
    bool hasBody = false;
    const void* body = nullptr; ///< where the record's body address points
    std::uint32_t bodyLength = 0;
};
/** Reads packet as send takes it: kTrunnelOk, or why it is refused (with a report line). */
std::int32_t readOutgoing(const void* packet, OutgoingPacket& out);

/** The library's own copy of a service record, texts included. */
struct ServiceCopy {
    std::string name;
    std::string category;
    std::optional<std::string> classId;
    std::optional<std::string> persistentId;
    std::uint32_t flags = 0;

    static ServiceCopy of(const TrunnelServiceRecord& record);
    /** The record, its texts pointing into this copy. */
    TrunnelServiceRecord record() const;
};

/** A packet waiting for the main thread: its record (body address pointing at body) and its body. */
struct QueuedPacket {
    std::int32_t target = 0;
    std::int32_t code = 0;
    std::int32_t route = 0;
    std::uint32_t networkBytes = 0; ///< frame bytes it came in, counted against the delivery queue cap
    const void* from = nullptr;     ///< the link it came over (only compared), null for this process's sends
    std::int64_t receivedAt = 0; ///< when the link read it (coarse system ticks), 0 for this process's sends
    std::unique_ptr<std::byte[]> record;
    std::unique_ptr<std::byte[]> body;
    /** What the body lies in when it was not copied into body: a large frame taken whole from its link. */
    std::shared_ptr<void> heldBody;
    bool smallBlock =
        false; ///< record is a block of kSmallFrameBlock bytes, kept for the next once delivered
    bool bodyInBlock = false; ///< the body lies in the record's block
    bool stranger = false;    ///< came over an accepted link that had not subscribed
};

/** Deliveries over a TCP link carry this route in their context. */
inline constexpr std::int32_t kNetworkRoute = 1;
/** The address given for servers of this process. */
inline constexpr const char* kInProcessAddress = "127.0.0.1";

/** What a packet queued for the main thread costs beyond its frame bytes (its record, the queue entry and
    the allocations), counted against the delivery queue cap so that many small frames stop a link too. */
inline constexpr std::uint32_t kQueuedPacketOverhead = 256;

/** A report line that peers can make by the thousand: the first, then one a second (system ticks), each
    knowing how many were held back since the one before. Lines held back that no later line tells are told
    by a line of their own (takeSummary). Its owner guards it. */
struct LineInterval {
    static constexpr std::int64_t kIntervalMs = 1000;
    static constexpr std::int64_t kNoSummary = INT64_MAX;
    bool made = false;
    std::int64_t madeAt = 0;
    std::uint64_t heldBack = 0;

    /** When the lines held back are told by a line of their own, unless a line of the kind tells them
        first: once a further interval has passed without one, so that lines that go on coming carry the
        count as before. kNoSummary while none is held back. */
    std::int64_t summaryDue() const { return heldBack > 0 ? madeAt + 2 * kIntervalMs : kNoSummary; }
    /** The lines held back, when their own line is due at now (it begins a new interval); else 0. A clock
        set back makes it due. */
    std::uint64_t takeSummary(std::int64_t now) {
        if (now >= madeAt && now < summaryDue()) return 0;
        return takeHeldBack(now);
    }
    /** The lines held back, told now by a line of their own whether due or not (it begins a new interval
        when there are any). */
    std::uint64_t takeHeldBack(std::int64_t now) {
        const std::uint64_t count = heldBack;
        if (count > 0) *this = {true, now, 0};
        return count;
    }

    /** Whether a line may be made at now; heldBackBefore tells how many were held back since the last. */
    bool admit(std::int64_t now, std::uint64_t& heldBackBefore) {
        // A clock set back (a test's fake clock) starts a new interval.
        if (made && now >= madeAt && now - madeAt < kIntervalMs) {
            ++heldBack;
            return false;
        }
        heldBackBefore = heldBack;
        *this = {true, now, 0};
        return true;
    }
};

/** Hands out endpoint ids from first up to a last one and never past it: once they run out, next answers
    0 (no id). Any thread. */
class IdSource {
public:
    explicit IdSource(std::int32_t first = 1) : nextId(first) {}

    std::int32_t next() {
        std::int64_t id = nextId.load();
        do {
            if (id > lastId.load()) return 0;
        } while (!nextId.compare_exchange_weak(id, id + 1));
        return static_cast<std::int32_t>(id);
    }
    /** At most count more ids (tests); a negative count lifts the limit. */
    void limit(std::int32_t count) {
        lastId = count < 0 ? kLast : std::min<std::int64_t>(kLast, nextId.load() + count - 1);
    }

private:
    static constexpr std::int64_t kLast = 0x7FFFFFFF;
    std::atomic<std::int64_t> nextId;
    std::atomic<std::int64_t> lastId{kLast};
};

/** Whether address is a loopback address or one of this machine's own (same machine, other process). */
bool isThisMachine(const asio::ip::address& address);

/** Copies text into a field of width bytes, cut without splitting a UTF-8 sequence so that its zero fits;
    the rest of the field is zeroed. */
inline void copyTextField(char* field, std::size_t width, std::string_view text) {
    const std::size_t length = textcodec::utf8CutLength(text, width - 1);
    std::memcpy(field, text.data(), length);
    std::memset(field + length, 0, width - length);
}

} // namespace tz::trunnel

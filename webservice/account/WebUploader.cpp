/*
 * Sends a body held in memory through a transfer whose callbacks come from another thread, and
 * tells an observer on the main thread how it goes. startUpload() files each transfer under a
 * fresh id; its callbacks only post a Tick with that id, and notify() looks the id up and
 * translates the tick into a message. Cancelling silences the observer but leaves the entry until
 * its final tick arrives. While entries remain, the object holds a reference to itself.
 */
#include "webservice/account/WebUploader.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "platform/base/Counted.h"
#include "platform/system/MainThread.h"
#include "platform/system/SignalHandler.h"

#include <string>

namespace tz {

/** What the transfer thread posts; only this uploader receives it. */
class WebUploader::Tick final : public Counted<IMessage> {
public:
    // Carries the id instead of a pointer to the entry, so a tick that arrives after its entry was
    // erased simply finds nothing.
    Tick(std::int64_t id, bool done) : id(id), done(done) {}
    const MutableCString& getID() const override {
        static const MutableCString name("uploadTick");
        return name;
    }
    std::int32_t getArgCount() const override { return 0; }
    const Variant& getArg(std::int32_t) const override { return Variant::empty(); }

    const std::int64_t id;
    const bool done;
};

namespace {

// Returns false for a read error or a body above limit; out may then hold part of the data, and
// the caller drops it. The limit is tested again per block because a stream that cannot seek gives
// no size beforehand. With a limit of 100000, a first block of 65536 bytes fits, but a second full
// one would make 131072 and is refused before it is appended.
bool readWhole(IStream& stream, std::string& out, std::int64_t limit) {
    if (stream.isSeekable()) {
        // One allocation for the whole body instead of growing it block by block.
        const std::int64_t size = stream.seek(0, IStream::kSeekEnd);
        if (size > limit) return false;
        if (size > 0) out.reserve(static_cast<std::size_t>(size));
    }
    // Measuring the size left the position at the end; without this seek the first read would find
    // nothing.
    stream.seek(0, IStream::kSeekSet);
    char block[65536];
    for (;;) {
        const std::int32_t got = stream.read(block, sizeof block);
        if (got < 0) return false;
        if (got == 0) return true;
        if (static_cast<std::int64_t>(out.size()) + got > limit) return false;
        out.append(block, static_cast<std::size_t>(got));
    }
}

} // namespace

WebUploader::~WebUploader() { ZorvGetSignalHandler().cancelObserver(this); }

tresult WebUploader::startUpload(const char* method, const Url& url, IStream* body, const Headers& headers,
                                 IObserver* observer) {
    TZ_ASSERT_MAIN_THREAD();
    String text;
    url.getUrl(text, true);
    auto transfer = std::make_shared<net::Transfer>();
    transfer->method = method ? method : "PUT";
    transfer->url = text.toUTF8();
    std::string why;
    if (!net::isAllowedUrl(transfer->url, why)) return kResultFailed;
    transfer->headers = headers;
    if (body && !readWhole(*body, transfer->body, net::getTransferLimits().maxMemoryBody))
        return kResultFailed;
    const std::int64_t id = nextId++;
    // The callbacks run on the transfer thread: they only post.
    transfer->onProgress = [this, id] { ZorvGetSignalHandler().postMessage(this, new Tick(id, false), 0); };
    transfer->onDone = [this, id] { ZorvGetSignalHandler().postMessage(this, new Tick(id, true), 0); };
    // Entry and self-reference are in place before startTransfer(), because the callbacks can fire
    // from then on.
    running[id] = Running{transfer, observer, static_cast<std::int64_t>(transfer->body.size())};
    // Alive until every transfer's end has come back: the transfer thread posts to this object.
    if (!keepAlive) keepAlive = retainRef(static_cast<Object*>(this));
    net::startTransfer(transfer);
    return kResultOk;
}

void WebUploader::cancelUpload(IObserver* observer) {
    TZ_ASSERT_MAIN_THREAD();
    for (auto it = running.begin(); it != running.end();) {
        if (it->second.observer == observer) {
            net::cancelTransfer(it->second.transfer);
            it->second.observer = nullptr; // its end is no longer told
        }
        ++it;
    }
}

void WebUploader::notify(ISubject* subject, IMessage& message) {
    // Ticks are posted without a subject; a message with a subject or of another class is ignored.
    auto* tick = subject ? nullptr : dynamic_cast<Tick*>(&message);
    if (!tick) return;
    const auto found = running.find(tick->id);
    if (found == running.end()) return;
    // A copy, since the entry is erased below and the observer may start or cancel uploads from
    // inside its notify().
    Running upload = found->second;
    if (!tick->done) {
        if (!upload.observer) return;
        upload.transfer->progressPending.store(false);
        // 1250000 of 5000000 bytes gives 0.25. An empty body reports 0, which avoids dividing by
        // zero.
        const double fraction = upload.size > 0 ? static_cast<double>(upload.transfer->sentBytes.load()) /
                                                      static_cast<double>(upload.size)
                                                : 0;
        Message progress("progressNotify", Variant(fraction > 1 ? 1.0 : fraction));
        upload.observer->notify(nullptr, progress);
        return;
    }
    running.erase(found);
    // With the last entry gone, the self-reference moves into a local, so the object lasts until
    // this call returns even if nobody else holds it. An upload started by the observer below
    // finds keepAlive empty and takes a new reference.
    ObjectRef<Object> self = running.empty() ? std::move(keepAlive) : ObjectRef<Object>();
    if (!upload.observer) return;
    // A 204 counts as accepted, a 301 does not, and without a completed exchange the status is
    // irrelevant.
    const bool accepted =
        upload.transfer->exchanged && upload.transfer->status >= 200 && upload.transfer->status < 300;
    Message end("uploadComplete", Variant(static_cast<std::int32_t>(accepted ? kResultOk : kResultFailed)));
    upload.observer->notify(nullptr, end);
}

} // namespace tz

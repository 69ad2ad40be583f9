/*
 * Carries one HTTP exchange from open through send to its end. open records the method and URL and
 * clears the last reply, setRequestHeader adds headers, and send hands a Transfer to the transfer
 * thread. That thread's callbacks do no more than post TransferTick messages; notify takes them on
 * the main thread, which guards the request's fields, and turns them into signals for the
 * observers. A done tick ends in finishTransfer, which takes over the result and drops the
 * self-reference made by send.
 */
#include "platform/net/WebRequest.h"

#include "platform/net/NetMessages.h"
#include "platform/net/TransferTick.h"
#include "platform/system/core/Logger.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"

#include <cctype>
#include <cstdlib>
#include <mutex>

namespace tz::net {

namespace {

std::string lower(const char* text) {
    std::string out = text ? text : "";
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Bytes above 127 are refused whether char is signed (negative, so <= 32) or unsigned (>= 127).
// The colon is refused because it ends a header name.
bool isToken(const char* text) {
    if (!text || !*text) return false;
    for (const char* c = text; *c; ++c)
        if (*c <= 32 || *c >= 127 || *c == ':') return false;
    return true;
}

// A CR or LF would end the header line and let the rest of the value stand as a further header. An
// empty value passes, null does not.
bool isHeaderValue(const char* text) {
    if (!text) return false;
    for (const char* c = text; *c; ++c)
        if (*c == '\r' || *c == '\n') return false;
    return true;
}

} // namespace

// The request is a subject to its observers and, through post, an observer itself, so both roles
// are cancelled before its memory goes.
WebRequest::~WebRequest() {
    ZorvGetSignalHandler().cancelSubject(this);
    ZorvGetSignalHandler().cancelObserver(this);
}

// The name is looked up in lower case, so the caller's case does not matter as long as the
// transfer stored its names in lower case. value stays untouched when the header is absent.
bool WebRequest::getResponseHeader(const char* name, std::string& value) const {
    const auto found = responseHeaders.find(lower(name));
    if (found == responseHeaders.end()) return false;
    value = found->second;
    return true;
}

std::int64_t WebRequest::getResponseSize() const {
    if (response) return response->getSize();
    return transfer ? transfer->receivedBytes.load() : 0;
}

tresult WebRequest::open(const char* newMethod, const char* newUrl, bool, const char*, const char*,
                         const char*) {
    TZ_ASSERT_MAIN_THREAD();
    if (state == 1) return kResultFailed;
    const std::string upper = newMethod ? newMethod : "";
    // The method must match in capitals: "get" is refused. Nothing has changed up to here, so a
    // refused open leaves the earlier reply readable.
    if (upper != "GET" && upper != "POST" && upper != "PUT" && upper != "DELETE") return kResultFailed;
    if (!newUrl) return kResultFailed;
    method = upper;
    url = newUrl;
    headers.clear();
    responseHeaders.clear();
    response.reset();
    status = 0;
    state = 0;
    readyState = 1;
    signalNamed("onreadystatechange");
    return kResultOk;
}

tresult WebRequest::setRequestHeader(const char* name, const char* value) {
    TZ_ASSERT_MAIN_THREAD();
    if (readyState != 1 || !isToken(name) || !isHeaderValue(value)) return kResultFailed;
    headers.emplace_back(name, value);
    return kResultOk;
}

tresult WebRequest::send(IUnknown* body, std::int32_t) {
    TZ_ASSERT_MAIN_THREAD();
    if (readyState != 1) return kResultFailed;
    auto next = std::make_shared<Transfer>();
    next->method = method;
    next->url = url;
    next->headers = headers;
    if (body) {
        ObjectRef<IStream> stream = adoptRef(tz::queryInterface<IStream>(body));
        // The body is read in full here, up to the engine's memory limit, before any field
        // changes. A failure therefore leaves the request opened and unsent.
        if (!stream || !readStream(*stream, next->body, getTransferLimits().maxMemoryBody))
            return kResultFailed;
    }
    transfer = next;
    keepAlive.assign(this);
    state = 1;
    readyState = 2;
    // The callbacks run on the transfer thread; the request stays alive through keepAlive until the end
    // has been taken on the main thread.
    next->onProgress = [this] { post(false); };
    next->onDone = [this] { post(true); };
    signalNamed("onreadystatechange");
    startTransfer(next);
    return kResultOk;
}

void WebRequest::post(bool done) { ZorvGetSignalHandler().postMessage(this, new TransferTick(done), 0); }

void WebRequest::abort() {
    TZ_ASSERT_MAIN_THREAD();
    if (state != 1) return;
    ObjectRef<WebRequest> keep(this);
    cancelTransfer(transfer);
    state = 4;
    readyState = 4;
    status = 0;
    signalNamed("onabort");
    signalNamed("onreadystatechange");
}

void WebRequest::notify(ISubject* subject, IMessage& message) {
    // The request's own posted news carry no subject; a message with one, or of another type, is
    // ignored.
    auto* tick = subject ? nullptr : dynamic_cast<TransferTick*>(&message);
    if (!tick || !transfer) return;
    ObjectRef<WebRequest> keep(this);
    if (!tick->done) {
        // Cleared before the state test, so a progress tick that finds the request already ended
        // clears the mark too.
        transfer->progressPending.store(false);
        if (state != 1) return;
        VariantData arguments[2];
        arguments[0].type = VariantData::kFloat;
        arguments[0].floatValue = static_cast<double>(transfer->receivedBytes.load());
        arguments[1].type = VariantData::kInt;
        arguments[1].intValue = transfer->expectedBytes.load();
        signalNamed("onprogress", arguments, 2);
        return;
    }
    finishTransfer();
}

void WebRequest::finishTransfer() {
    // Both members are emptied before any signal, so an observer may call open and send again from
    // the signals below; self keeps the request alive until this function returns.
    std::shared_ptr<Transfer> ended = std::move(transfer);
    ObjectRef<WebRequest> self = std::move(keepAlive);
    if (state != 1) return; // aborted: its messages went out already
    responseHeaders = ended->responseHeaders;
    status = ended->exchanged ? ended->status : 0;
    // Any HTTP answer counts as an exchange: a 404 gives a response, state 2 and "onload". Without
    // an exchange there is no response, and state 3 with status 0 leads to "onerror".
    if (ended->exchanged) response = makeRef<ByteStream>(std::move(ended->received));
    state = ended->exchanged ? 2 : 3;
    readyState = 4;
    signalNamed("onreadystatechange");
    signalNamed(state == 2 ? "onload" : "onerror");
}

void WebRequest::signalNamed(const char* id, const VariantData* arguments, std::int32_t count) {
    ObjectRef<IMessage> message = adoptRef(ZorvCreateNetMessage(id, arguments, count));
    if (message) ZorvGetSignalHandler().signal(this, *message);
}

void WebRequest::addObserver(IObserver* observer) { ZorvGetSignalHandler().addObserver(this, observer); }
void WebRequest::removeObserver(IObserver* observer) {
    ZorvGetSignalHandler().removeObserver(this, observer);
}
void WebRequest::signal(IMessage& message) { ZorvGetSignalHandler().signal(this, message); }
void WebRequest::deferSignal(IMessage* message) { ZorvGetSignalHandler().deferSignal(this, message); }

} // namespace tz::net

namespace tz {

void ZorvRegisterNetClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        ZorvGetPlugInManager().registerFactory(kWebRequestClassID, []() -> IUnknown* {
            // The cast chooses the interface base through which the new object converts to
            // IUnknown.
            return static_cast<IWebRequest*>(new net::WebRequest());
        });
    });
}

} // namespace tz

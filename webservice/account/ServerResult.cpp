/*
 * Turns the finished response of a REST call into a result object and lets callers read it as a
 * code, a text, fields, a single value or a stream. RestRequestOperation::onCompleted stores the
 * HTTP status together with the loaded reply, or with a raw copy of the body, makes that the
 * operation's result and then signals an invalid token. The getters work on the stored reply at
 * each call and fall back on the status where the reply itself says nothing. getValue builds on
 * getFields, which in turn reads JSON from getStream when the payload is not already a set of
 * attributes.
 */
#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/text/StringList.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/archive/JsonArchive.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/archive/XmlArchive.h"
#include "foundation/storage/ciphers/Material.h"
#include "platform/base/Stream.h"
#include "webservice/account/Server.h"

namespace tz {

DEFINE_CLASS(ServerResult, Object, "ServerResult");

namespace {

/** The stream's bytes copied into a memory stream (an object a reply can hold), positioned at its start. */
ObjectRef<MemoryStreamObject> copyOfStream(IStream* source) {
    // A null source gives an empty stream, not a null reference.
    auto copy = makeRef<MemoryStreamObject>();
    if (source) {
        source->seek(0, IStream::kSeekSet);
        char block[16384];
        // With full reads, a body of 40,000 bytes arrives as 16,384, 16,384 and 7,232; a read of 0
        // or less ends the loop.
        for (std::int32_t got; (got = source->read(block, sizeof block)) > 0;)
            if (copy->write(block, got) != got) break;
        source->seek(0, IStream::kSeekSet);
    }
    copy->seek(0, IStream::kSeekSet);
    return copy;
}

void writeFields(const Attributes& list, IStringDictionary& fields) {
    for (std::int32_t i = 0; i < list.countAttributes(); ++i) {
        String text;
        list.valueAt(i).toString(text);
        String name = String::fromUTF8(list.nameAt(i));
        fields.setEntry(name.getText(), text.getText());
    }
}

} // namespace

ServerResult::ServerResult(const ServerResult& other)
    : Implements(other), status(other.status), reply(other.reply) {}

tresult ServerResult::queryInterface(const UID& iid, void** out) {
    // Both ids get the same pointer, and the reference taken here belongs to the caller.
    if (out && (iid == IServiceResult::iid || iid == IServerResult::iid)) {
        retain();
        *out = static_cast<IServerResult*>(this);
        return kResultOk;
    }
    return Object::queryInterface(iid, out);
}

// The reply's own code wins; only an empty one is replaced by a code derived from the status.
void ServerResult::getResultCode(String& code) const {
    reply.getResultCode(code);
    if (code.isEmpty()) code = resultCodeForStatus(status);
}

// An invalid token hides whatever text the reply holds. Otherwise the reply's text counts, and
// without one the message is looked up by code and status.
void ServerResult::getResultText(String& text) const {
    if (isTokenInvalid()) {
        static TranslatedString expired(webapi::kStringTable,
                                        "Your authorization has expired. Please log in again.");
        text = expired.get();
        return;
    }
    reply.getResultText(text);
    if (!text.isEmpty()) return;
    String code;
    getResultCode(code);
    text = resultMessage(code, status);
}

bool ServerResult::getFields(IStringDictionary& fields) const {
    if (Attributes* payload = reply.getResponseAttributes()) {
        writeFields(*payload, fields);
        return true;
    }
    ObjectRef<IStream> stream = adoptRef(getStream());
    if (!stream) return false;
    Attributes list;
    const bool read = JsonArchive::loadFromStream(list, *stream);
    // This may be the payload's own stream, so it is rewound even after a failed parse: the next
    // reader starts at the first byte again.
    stream->seek(0, IStream::kSeekSet);
    if (!read) return false;
    writeFields(list, fields);
    return true;
}

void ServerResult::getValue(String& value, const char* key) const {
    value.clear();
    Variant payload;
    reply.getResponse(payload);
    // A plain payload, such as the number 42, is returned as its text whatever the key; only an
    // object payload is searched by key.
    if (!payload.isObject()) {
        payload.toString(value);
        return;
    }
    StringDictionary fields;
    getFields(fields);
    value = fields.get(String::fromUTF8(key ? key : ""));
}

// The caller owns the returned reference, which getFields takes over with adoptRef. An object
// payload is asked for its stream, a text payload is decoded into a new one; other payloads and
// undecodable text give null.
IStream* ServerResult::getStream() const {
    Variant payload;
    reply.getResponse(payload);
    if (payload.isObject()) return tz::queryInterface<IStream>(payload.asUnknown());
    if (!payload.isString()) return nullptr;
    String text = payload.asString();
    text.trimWhitespace();
    Material bytes;
    if (!bytes.fromString(text)) return nullptr;
    auto stream = makeRef<MemoryStream>();
    if (bytes.getSize() > 0) stream->write(bytes.getData(), bytes.getSize());
    stream->seek(0, IStream::kSeekSet);
    IStream* face = stream.get();
    face->retain(); // the caller's reference
    return face;
}

// Without an action object url and title keep their values. With one, both are overwritten, and an
// attribute that is absent or no string counts as empty.
bool ServerResult::getAction(Url& url, String& title) const {
    Variant action;
    reply.getAction(action);
    Attributes* attributes = action.isObject() ? unknown_cast<Attributes>(action.asUnknown()) : nullptr;
    if (attributes) {
        Variant value;
        title =
            attributes->getAttribute(value, "actionTitle") && value.isString() ? value.asString() : String();
        const String link =
            attributes->getAttribute(value, "actionURL") && value.isString() ? value.asString() : String();
        url = Url(link, IUrl::kFile);
    }
    return true;
}

AttributeQueue* ServerResult::getResponseList() const { return reply.getResponseList(); }

Attributes* ServerResult::getResponseAttributes() const { return reply.getResponseAttributes(); }

bool ServerResult::isTokenInvalid() const { return reply.isTokenInvalid(); }

void RestRequestOperation::onCompleted() {
    auto result = makeRef<ServerResult>();
    result->status = request->getStatus();
    // The raw body is not interpreted, so the status alone decides: 200 gives kOK, another such as
    // 404 gives kProtocolFailed.
    if (rawResult) {
        Variant body;
        ObjectRef<MemoryStreamObject> copy = copyOfStream(request->getResponse());
        body.setObjectShared(copy.get());
        result->reply.setResult(String(result->status == 200 ? webapi::kOK : webapi::kProtocolFailed), body);
    } else {
        result->reply.load(request->getResponse());
    }
    Variant value;
    value.setObjectShared(result.get());
    setResult(value);
    // Comes after setResult, so the operation already has its result when listeners react to the
    // signal.
    if (result->isTokenInvalid()) {
        Message expired(account::kAccessTokenExpired);
        Server::instance().signal(expired);
    }
}

} // namespace tz

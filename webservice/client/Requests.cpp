/*
 * Implements the copying, filling and reading of the objects that carry a web call. A Response
 * keeps everything in one attribute document, filled from a JSON stream by load or by hand through
 * setResult. The getters look up their key on each call and turn an absent or unsuitable value
 * into an empty text, a cleared variant or null, so they can be called after a failed load too.
 */
#include "webservice/client/Requests.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/JsonArchive.h"
#include "platform/base/Stream.h"

namespace tz {

DEFINE_CLASS(Request, Object, "Request");
DEFINE_CLASS(Response, Object, "Response");

// The dictionary is copied, not shared: a copied reference would let a change to a clone's
// parameters show in the original.
Request::Request(const Request& other)
    : Object(other), path(other.path), parameters(makeRef<StringDictionary>(*other.parameters)) {}

Response::Response(const Response& other) : Object(other), document(makeRef<Attributes>(*other.document)) {}

bool Response::load(IStream* stream) {
    // Cleared before anything else, so no member of an earlier reply survives a failed load.
    document->removeAll();
    if (!stream) return false;
    // Only an object is a reply: the archive would take a top-level array as well.
    stream->seek(0, IStream::kSeekSet);
    // Skips the four JSON whitespace characters. If the stream ends first, this holds 0 or the
    // last blank and fails the brace check; a byte order mark fails it as well.
    char first = 0;
    while (stream->read(&first, 1) == 1 &&
           (first == ' ' || first == '\t' || first == '\r' || first == '\n')) {
    }
    if (first != '{') return false;
    if (JsonArchive::loadFromStream(*document, *stream)) return true;
    // The parser may have stored some members before it hit the error.
    document->removeAll();
    return false;
}

// Replaces these two members only; others from an earlier load, such as "resultText", remain.
void Response::setResult(const String& code, const Variant& payload) {
    document->setAttribute(kResultCode, Variant(code));
    document->setAttribute(kResponse, payload);
}

namespace {

// A value that is not a text gives an empty string, so a numeric "resultCode" reads as empty.
String textAt(const Attributes& document, const char* name) {
    Variant value;
    if (!document.getAttribute(value, name) || !value.isString()) return String();
    return value.asString();
}

// The local variant ends with this call, so the pointer relies on the document still holding the
// payload.
Object* payloadObject(const Attributes& document) {
    Variant value;
    if (!document.getAttribute(value, Response::kResponse) || !value.isObject()) return nullptr;
    return Object::castFrom(value.asUnknown());
}

} // namespace

void Response::getResultCode(String& code) const { code = textAt(*document, kResultCode); }

void Response::getResultText(String& text) const {
    text = textAt(*document, kResultText);
    if (text.isEmpty()) text = textAt(*document, kResponse);
}

void Response::getResponse(Variant& value) const {
    // Clearing keeps a value the caller had in the variant from passing as the reply's.
    if (!document->getAttribute(value, kResponse)) value.clear();
}

Attributes* Response::getResponseAttributes() const {
    Object* object = payloadObject(*document);
    return object && object->canCast(Attributes::typeInfo) ? static_cast<Attributes*>(object) : nullptr;
}

AttributeQueue* Response::getResponseList() const {
    Object* object = payloadObject(*document);
    return object && object->canCast(AttributeQueue::typeInfo) ? static_cast<AttributeQueue*>(object)
                                                               : nullptr;
}

void Response::getAction(Variant& value) const {
    if (!document->getAttribute(value, kAction)) value.clear();
}

// With "resultCode" "ERROR" and "response" "Invalid Token: x" this is true; with "OK" it is false
// whatever the response says. An absent code counts as not OK, and "resultText" is not searched.
bool Response::isTokenInvalid() const {
    if (textAt(*document, kResultCode) == String(result::kOK)) return false;
    Variant value;
    document->getAttribute(value, kResponse);
    String text;
    value.toString(text); // numbers printed, objects as "[OBJECT]"
    return text.toUTF8().find(result::kInvalidToken) != std::string::npos;
}

void registerRequestClasses() {
    for (ClassDescription* record : {&Request::typeInfo, &Response::typeInfo})
        ClassDescription::Initializer(*record).classNamespace("WebService").registerClass();
}

} // namespace tz

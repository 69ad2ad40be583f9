// The calls of the second-generation account service: a request (endpoint path and parameters) and its
// response (the reply's JSON object).
#pragma once

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/text/StringList.h"
#include "platform/base/ObjectRef.h"

namespace tz {

class AttributeQueue;
class IStream;
class Variant;

namespace result {
inline constexpr const char* kOK = "OK";
/** The text by which the service rejects a token; matched case-sensitively. */
inline constexpr const char* kInvalidToken = "Invalid Token";
} // namespace result

class Request : public Object {
    DECLARE_CLASS(Request, Object)
public:
    explicit Request(const String& path = String()) : path(path) {}
    Request(const Request& other);
    Request& operator=(const Request&) = delete;

    Object* clone() const override { return new Request(*this); }

    const String& getPath() const { return path; }
    StringDictionary& getParameters() { return *parameters; }
    const StringDictionary& getParameters() const { return *parameters; }

private:
    String path;
    ObjectRef<StringDictionary> parameters = makeRef<StringDictionary>();
};

class Response : public Object {
    DECLARE_CLASS(Response, Object)
public:
    static constexpr const char* kResultCode = "resultCode";
    static constexpr const char* kResultText = "resultText";
    static constexpr const char* kResponse = "response";
    static constexpr const char* kAction = "action";

    Response() = default;
    Response(const Response& other);
    Response& operator=(const Response&) = delete;

    Object* clone() const override { return new Response(*this); }

    /** Rewinds stream and reads one JSON object into the document (member order kept, integers apart from
        floating-point numbers); false for null or a stream that holds no JSON object (the document is
        then empty). */
    bool load(IStream* stream);
    /** "resultCode" := code, "response" := payload (an object is shared). */
    void setResult(const String& code, const Variant& payload);

    void getResultCode(String& code) const;
    /** "resultText"; when empty and "response" is a text, that text. */
    void getResultText(String& text) const;
    void getResponse(Variant& value) const;
    /** The payload when it is an attribute list (no reference for the caller), else null. */
    Attributes* getResponseAttributes() const;
    /** The payload when it is an attribute queue (no reference for the caller), else null. */
    AttributeQueue* getResponseList() const;
    void getAction(Variant& value) const;
    /** Not "OK", and "response" read as text contains "Invalid Token". */
    bool isTokenInvalid() const;

    Attributes& getDocument() { return *document; }

private:
    ObjectRef<Attributes> document = makeRef<Attributes>();
};

void registerRequestClasses();

} // namespace tz

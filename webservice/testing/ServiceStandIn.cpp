/*
 * Answers requests with prepared replies, in the place of a web service, and records the calls so
 * that a test can read them back. answer splits a request into fields, unpacks an encrypted field
 * into its parameters, stores the call and then looks up a reply by action. setReply wraps its
 * payload in XML and encrypts the result when there is a key, while setRawReply stores a body
 * untouched. Replies and recorded calls are shared by the test and the request handler, so the
 * methods here hold the mutex while they touch them.
 */
#include "webservice/testing/ServiceStandIn.h"

#include <openssl/evp.h>

#include <cstring>

namespace tz::test {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// Turns '+' into a space and "%41" into 4 * 16 + 1 = 65, the letter A. A '%' with fewer than two
// characters after it is copied as it stands.
std::string percentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+')
            out += ' ';
        else if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else
            out += text[i];
    }
    return out;
}

// Splits at '&' before decoding, so an encoded "%26" stays inside its value. Order and duplicates
// are kept: "a=1&b" gives a with "1", then b with an empty value.
Parameters decodeFields(const std::string& text) {
    Parameters fields;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        const std::string piece = text.substr(start, end - start);
        // Only the first '=' separates name and value, so the '=' padding of a base64 value
        // survives.
        const std::size_t equals = piece.find('=');
        if (equals == std::string::npos)
            fields.emplace_back(percentDecode(piece), "");
        else
            fields.emplace_back(percentDecode(piece.substr(0, equals)),
                                percentDecode(piece.substr(equals + 1)));
        start = end + 1;
    }
    return fields;
}

// Runs AES-128 in CBC mode in either direction. Key and vector are passed without their lengths,
// so each must hold at least 16 bytes. An empty result means either a failed step or an empty
// plain text.
std::string cipher(bool encrypting, const std::string& input, const std::string& key,
                   const std::string& vector) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // Padding adds 1 to 16 bytes on encryption (16 bytes of input become 32), so 32 spare bytes
    // are enough.
    std::string out(input.size() + 32, '\0');
    int first = 0;
    int second = 0;
    bool ok = EVP_CipherInit_ex(
                  context, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                  reinterpret_cast<const unsigned char*>(vector.data()), encrypting ? 1 : 0) == 1;
    ok = ok && EVP_CipherUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &first,
                                reinterpret_cast<const unsigned char*>(input.data()),
                                static_cast<int>(input.size())) == 1;
    // Writes behind the bytes the update produced. When decrypting, this is also the step that
    // checks the padding.
    ok =
        ok && EVP_CipherFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + first, &second) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok) return {};
    out.resize(static_cast<std::size_t>(first + second));
    return out;
}

} // namespace

std::string ServiceStandIn::base64(const std::string& bytes) {
    // Four characters for every three bytes begun, plus the terminating zero EVP_EncodeBlock
    // writes: 4 bytes need 8 + 1. The resize below drops that zero.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string ServiceStandIn::unbase64(const std::string& text) {
    if (text.empty() || text.size() % 4 != 0) return {};
    std::string out(text.size(), '\0');
    const int length =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0) return {};
    std::size_t size = static_cast<std::size_t>(length);
    // EVP_DecodeBlock counts padding as zero bytes, so each '=' at the end takes one off: "QQ=="
    // decodes to 3 bytes, of which 1 is kept.
    if (text.size() >= 1 && text[text.size() - 1] == '=') --size;
    if (text.size() >= 2 && text[text.size() - 2] == '=') --size;
    out.resize(size);
    return out;
}

std::string ServiceStandIn::encrypt(const std::string& plain, const std::string& key,
                                    const std::string& vector) {
    return cipher(true, plain, key, vector);
}

std::string ServiceStandIn::decrypt(const std::string& encrypted, const std::string& key,
                                    const std::string& vector) {
    return cipher(false, encrypted, key, vector);
}

// Code and text go into the attributes unescaped. The base64 payload cannot contain "]]>", so it
// never closes the CDATA section early.
std::string ServiceStandIn::replyDocument(const std::string& code, const std::string& text,
                                          const std::string& payload) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ServiceResponse resultCode=\"" + code +
           "\" resultText=\"" + text + "\"><![CDATA[" + base64(payload) + "]]></ServiceResponse>\n";
}

ServiceStandIn::ServiceStandIn(std::string key, std::string vector, bool tls)
    : key(std::move(key)), vector(std::move(vector)), web(tls) {
    // The handlers capture this, so the object has to stay at its address while the server runs.
    for (const char* action : {"version.action", "downloadContentPackage.action", "a.action", "login.action",
                               "getContent.action", "fields.action"})
        web.route(std::string("/api/") + action,
                  [this](const RecordedRequest& request) { return answer(request); });
    setReply("a.action", "OK", "", "payload");
}

std::string ServiceStandIn::serviceUrl() const { return web.baseUrl() + "/api"; }

void ServiceStandIn::setReply(const std::string& action, std::string code, std::string text,
                              std::string payload, std::int32_t status) {
    std::string body = replyDocument(code, text, payload);
    if (!key.empty()) body = encrypt(body, key, vector);
    std::lock_guard lock(mutex);
    // Appends instead of replacing; answer searches from the back, so the latest reply for an
    // action wins.
    replies.push_back({action, std::move(body), status});
}

void ServiceStandIn::setRawReply(const std::string& action, std::string body, std::int32_t status) {
    std::lock_guard lock(mutex);
    replies.push_back({action, std::move(body), status});
}

void ServiceStandIn::setVersion(std::string text, std::int32_t status) {
    setRawReply("version.action", std::move(text), status);
}

// Returns a copy made under the lock, which stays unchanged while further requests arrive.
std::vector<ServiceCall> ServiceStandIn::calls() const {
    std::lock_guard lock(mutex);
    return recorded;
}

WebReply ServiceStandIn::answer(const RecordedRequest& request) {
    ServiceCall call;
    call.method = request.method;
    call.action = request.path.substr(std::strlen("/api/"));
    call.fields = decodeFields(request.method == "GET" ? request.query : request.body);
    call.parameters = call.fields;
    for (const auto& [name, value] : call.fields) {
        if (name != "parameters") continue;
        call.encrypted = true;
        // The decrypted lines replace the plain fields as the parameters; call.fields still holds
        // what was sent.
        call.parameters.clear();
        const std::string plain = decrypt(unbase64(value), key, vector);
        if (plain.empty()) call.unreadable = true;
        std::size_t start = 0;
        while (start < plain.size()) {
            std::size_t end = plain.find('\n', start);
            if (end == std::string::npos) end = plain.size();
            const std::string line = plain.substr(start, end - start);
            const std::size_t equals = line.find('=');
            // A line without '=' marks the call unreadable, but the remaining lines are still
            // taken.
            if (equals == std::string::npos)
                call.unreadable = true;
            else
                call.parameters.emplace_back(line.substr(0, equals), line.substr(equals + 1));
            start = end + 1;
        }
    }
    std::lock_guard lock(mutex);
    // Recorded before a reply is chosen, so a call that ends in 404 is listed too.
    recorded.push_back(call);
    if (call.action == "downloadContentPackage.action") {
        WebReply reply;
        reply.generatedSize = packageSize;
        return reply;
    }
    // A reply is not used up: it serves every later call of its action until a newer one is added.
    for (auto reply = replies.rbegin(); reply != replies.rend(); ++reply)
        if (reply->action == call.action) {
            WebReply answer;
            answer.status = reply->status;
            answer.body = reply->body;
            return answer;
        }
    return WebReply::text("unknown action", 404);
}

} // namespace tz::test

#include "platform/net/testing/TestWebServer.h"

#include <asio.hpp>
#include <asio/ssl.hpp>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace tz::test {

namespace {

std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Deleters for the OpenSSL handles, so that keys and certificates are also freed when a later step
// throws.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// The context names issuer and subject because some values are computed from them: "hash" from the
// subject's public key, "keyid" from the issuer's key identifier. Both must therefore be in place
// before the call.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) throw std::runtime_error("certificate extension");
    X509_add_ext(cert, extension, -1);
    // X509_add_ext stores a copy, so the extension made here still has to be freed.
    X509_EXTENSION_free(extension);
}

// Without an issuer the certificate is self-signed: its own name serves as the issuer's and its
// own key signs it. The returned certificate owns neither key.
Cert makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool authority,
                     long serial) {
    Cert cert(X509_new());
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago until a day from now; the hour back tolerates a small difference
    // between clocks.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : cert.get();
    if (authority) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
    }
    // The signature covers everything set above, so it has to come last. X509_sign returns the
    // signature's size, and 0 on failure.
    if (X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0)
        throw std::runtime_error("certificate signature");
    return cert;
}

std::string pemOf(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The bytes belong to the BIO, so they are copied before it is freed.
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return pem;
}

} // namespace

// Names compare without regard to case, and the last header of a name wins. An absent header and
// an empty one both give an empty text.
std::string RecordedRequest::header(const std::string& name) const {
    std::string found;
    for (const auto& [key, value] : headers)
        if (lower(key) == lower(name)) found = value;
    return found;
}

WebReply WebReply::text(std::string body, std::int32_t status) {
    WebReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers.emplace_back("Content-Type", "text/plain");
    return reply;
}

// Has no body, so answer sends it with a Content-Length of 0.
WebReply WebReply::redirect(const std::string& location, std::int32_t status) {
    WebReply reply;
    reply.status = status;
    reply.headers.emplace_back("Location", location);
    return reply;
}

// What the server's threads share. The fields from routes to connections, and the two flags, are
// used under the mutex; the TLS context and authority are set before the accept thread starts and
// not changed afterwards.
struct TestWebServer::State {
    bool tls = true;
    // Needed to construct the sockets; the calls made on them block, so nothing runs its event
    // loop.
    asio::io_context io;
    asio::ssl::context ssl{asio::ssl::context::tls_server};
    asio::ip::tcp::acceptor acceptor{io};
    std::string authority;
    std::thread acceptThread;

    mutable std::mutex mutex;
    std::condition_variable released;
    // A latch: once set it stays set, so stalls that begin later end at once.
    bool stallsReleased = false;
    bool stopping = false;
    std::map<std::string, Route> routes;
    std::vector<RecordedRequest> recorded;
    // Descriptors of the connections being served, kept so that the destructor can shut them down
    // while their threads are blocked in a read or write.
    std::set<int> openSockets;
    std::string generatedCache;
    std::vector<std::thread> connections;

    // Makes a fresh authority and a server certificate signed by it. A client that trusts the
    // authority's PEM text accepts the server; the authority's key is dropped on return.
    void makeCredentials() {
        Key authorityKey(EVP_EC_gen("P-256"));
        Key serverKey(EVP_EC_gen("P-256"));
        if (!authorityKey || !serverKey) throw std::runtime_error("key generation");
        Cert authorityCert = makeCertificate(authorityKey.get(), "Test Authority", nullptr, nullptr, true, 1);
        Cert serverCert =
            makeCertificate(serverKey.get(), "127.0.0.1", authorityCert.get(), authorityKey.get(), false, 2);
        authority = pemOf(authorityCert.get());
        SSL_CTX* context = ssl.native_handle();
        // The context takes its own references to the certificate and key, so the local owners may
        // free theirs.
        SSL_CTX_use_certificate(context, serverCert.get());
        SSL_CTX_use_PrivateKey(context, serverKey.get());
    }

    template <class Stream>
    bool readRequest(Stream& stream, std::string& pending, RecordedRequest& request) {
        std::size_t headEnd;
        while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
            // Tested before each read of at most 4096 bytes, so a head may pass 65536 by less than
            // one block before it is refused.
            if (pending.size() > 65536) return false;
            char block[4096];
            asio::error_code error;
            const std::size_t got = stream.read_some(asio::buffer(block), error);
            if (error || got == 0) return false;
            pending.append(block, got);
        }
        const std::string head = pending.substr(0, headEnd);
        pending.erase(0, headEnd + 4);
        std::size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        // The target lies between the first and the last space. "GET /a?x=1 HTTP/1.1" has them at
        // 3 and 10, which gives the path "/a" and the query "x=1". With a single space both
        // positions are equal and the request is refused.
        const std::size_t space1 = first.find(' ');
        const std::size_t space2 = first.rfind(' ');
        if (space1 == std::string::npos || space2 == space1) return false;
        request.method = first.substr(0, space1);
        std::string target = first.substr(space1 + 1, space2 - space1 - 1);
        const std::size_t question = target.find('?');
        request.path = target.substr(0, question);
        request.query = question == std::string::npos ? "" : target.substr(question + 1);
        std::size_t length = 0;
        // The head was cut before its closing blank line, so its last line has no CRLF; lineEnd
        // then becomes npos and the loop ends after that line.
        while (lineEnd != std::string::npos) {
            const std::size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string line =
                head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string value = line.substr(colon + 1);
            // For a value of nothing but spaces the search gives npos, and erase then clears the
            // whole text.
            value.erase(0, value.find_first_not_of(' '));
            request.headers.emplace_back(line.substr(0, colon), value);
            // stoul throws on a text that is no number or is too large; connection catches that
            // and closes. Without this header the body counts as empty.
            if (lower(line.substr(0, colon)) == "content-length") length = std::stoul(value);
        }
        // Part or all of the body may have arrived with the head, so only the missing bytes are
        // read.
        while (pending.size() < length) {
            char block[65536];
            asio::error_code error;
            const std::size_t got = stream.read_some(asio::buffer(block), error);
            if (error || got == 0) return false;
            pending.append(block, got);
        }
        request.body = pending.substr(0, length);
        pending.erase(0, length);
        return true;
    }

    template <class Stream>
    bool writeAll(Stream& stream, const char* data, std::size_t size) {
        asio::error_code error;
        asio::write(stream, asio::buffer(data, size), error);
        return !error;
    }

    /** Generated bytes [offset, offset + count), from a cache made once (large bodies cost no time per
     * reply). */
    std::string generatedPiece(std::int64_t offset, std::int64_t count) {
        std::lock_guard lock(mutex);
        const auto old = static_cast<std::int64_t>(generatedCache.size());
        if (old < offset + count) {
            generatedCache.resize(static_cast<std::size_t>(offset + count));
            for (std::int64_t i = old; i < offset + count; ++i)
                generatedCache[static_cast<std::size_t>(i)] = generatedByte(i);
        }
        return generatedCache.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
    }

    template <class Stream>
    bool writeBody(Stream& stream, const WebReply& reply, std::int64_t size, std::int64_t limit,
                   bool chunked) {
        std::string block;
        for (std::int64_t offset = 0; offset < limit;) {
            const std::int64_t piece =
                std::min<std::int64_t>(limit - offset, chunked ? reply.chunkSize : 65536);
            block.clear();
            if (reply.generatedSize > 0)
                for (std::int64_t i = 0; i < piece; ++i)
                    block += generatedByte(offset + i);
            else
                block.assign(reply.body, static_cast<std::size_t>(offset), static_cast<std::size_t>(piece));
            if (chunked) {
                char sizeText[32];
                // Chunk sizes are hexadecimal: a piece of 16 bytes goes out as "10", CRLF, the
                // bytes, CRLF.
                std::snprintf(sizeText, sizeof sizeText, "%zx\r\n", block.size());
                block = sizeText + block + "\r\n";
            }
            if (!writeAll(stream, block.data(), block.size())) return false;
            offset += piece;
        }
        (void)size;
        // A chunk of size 0 followed by an empty line ends a chunked body.
        if (chunked) return writeAll(stream, "0\r\n\r\n", 5);
        return true;
    }

    static const char* reason(std::int32_t status) {
        switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
        }
    }

    /** Answers one request; false when the connection is to close. */
    template <class Stream>
    bool answer(Stream& stream, const RecordedRequest& request) {
        WebReply reply;
        {
            Route route;
            {
                std::lock_guard lock(mutex);
                recorded.push_back(request);
                auto found = routes.find(request.path);
                if (found != routes.end()) route = found->second;
            }
            // The route was copied under the lock and runs outside it, so it may take its time or
            // call the server's own methods without blocking the other connections.
            reply = route ? route(request) : WebReply::text("not found", 404);
        }
        if (reply.behaviour == WebReply::kNoReply) return false;
        // A generated size above 0 takes precedence over the body text.
        const std::int64_t size =
            reply.generatedSize > 0 ? reply.generatedSize : static_cast<std::int64_t>(reply.body.size());
        const bool chunked = reply.behaviour == WebReply::kChunked;
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
        for (const auto& [name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        head +=
            chunked ? "Transfer-Encoding: chunked\r\n" : "Content-Length: " + std::to_string(size) + "\r\n";
        head += "\r\n";
        if (!writeAll(stream, head.data(), head.size())) return false;
        if (reply.behaviour == WebReply::kStall || reply.behaviour == WebReply::kCloseEarly) {
            // The head has promised size bytes, but at most half of them and no more than 100
            // follow: 1000 gives 100, 50 gives 25. The client is left with an incomplete body.
            writeBody(stream, reply, size, std::min<std::int64_t>(size / 2, 100), false);
            if (reply.behaviour == WebReply::kStall) {
                std::unique_lock lock(mutex);
                // stopping is part of the condition so that the destructor can end a stall that no
                // test released.
                released.wait(lock, [&] { return stallsReleased || stopping; });
            }
            return false;
        }
        // A reply to HEAD carries the length the body would have but not the body itself; bytes
        // sent here would be taken for the next reply.
        if (request.method == "HEAD") return true;
        return writeBody(stream, reply, size, size, chunked);
    }

    template <class Stream>
    void serve(Stream& stream) {
        std::string pending;
        for (;;) {
            RecordedRequest request;
            if (!readRequest(stream, pending, request)) return;
            if (!answer(stream, request)) return;
        }
    }

    void connection(asio::ip::tcp::socket socket) {
        const int fd = socket.native_handle();
        {
            std::lock_guard lock(mutex);
            // Test and insertion share one lock with the destructor's sweep: either the descriptor
            // is listed in time to be shut down, or this thread sees stopping and leaves.
            if (stopping) return;
            openSockets.insert(fd);
        }
        try {
            if (tls) {
                // The TLS stream only refers to the socket, which stays usable for the shutdown
                // below. A client that rejects the certificate fails the handshake, and no request
                // is recorded.
                asio::ssl::stream<asio::ip::tcp::socket&> stream(socket, ssl);
                asio::error_code error;
                stream.handshake(asio::ssl::stream_base::server, error);
                if (!error) serve(stream);
            } else {
                serve(socket);
            }
        } catch (const std::exception&) {
        }
        {
            std::lock_guard lock(mutex);
            // Removed before the close, because the system may give a closed descriptor's number
            // to another socket, which the destructor would then shut down.
            openSockets.erase(fd);
        }
        asio::error_code ignored;
        socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    }

    void acceptLoop() {
        for (;;) {
            asio::ip::tcp::socket socket(io);
            asio::error_code error;
            acceptor.accept(socket, error);
            std::lock_guard lock(mutex);
            // stopping is tested before error, because the destructor's shutdown makes accept
            // fail; the other order would retry for ever.
            if (stopping) return;
            if (error) continue;
            // The thread is added under the lock and stays in the list after its connection ends,
            // until the destructor joins it.
            connections.emplace_back([this, s = std::move(socket)]() mutable { connection(std::move(s)); });
        }
    }
};

TestWebServer::TestWebServer(bool tls) : state(std::make_unique<State>()) {
    state->tls = tls;
    if (tls) state->makeCredentials();
    // Port 0 lets the system choose a free port, so several servers can run side by side; port()
    // reads the chosen one.
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    state->acceptor.open(endpoint.protocol());
    state->acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    state->acceptor.bind(endpoint);
    state->acceptor.listen();
    // Started last, when the credentials and the listening socket are ready for the first
    // connection.
    state->acceptThread = std::thread([this] { state->acceptLoop(); });
}

// The order matters: set stopping, wake the threads blocked on sockets or stalls, then join the
// accept thread. After that no connection can be added, so the list taken next is complete.
TestWebServer::~TestWebServer() {
    {
        std::lock_guard lock(state->mutex);
        state->stopping = true;
        for (int fd : state->openSockets)
            ::shutdown(fd, SHUT_RDWR);
    }
    state->released.notify_all();
    ::shutdown(state->acceptor.native_handle(), SHUT_RDWR);
    state->acceptThread.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(state->mutex);
        // The threads are joined without the lock, since each needs it to remove its descriptor
        // before it can end.
        connections.swap(state->connections);
    }
    for (std::thread& connection : connections)
        connection.join();
}

// Replaces an earlier route of the same path. The query is not part of the key: "/a?x=1" is served
// by the route "/a".
void TestWebServer::route(const std::string& path, Route reply) {
    std::lock_guard lock(state->mutex);
    state->routes[path] = std::move(reply);
}

void TestWebServer::route(const std::string& path, WebReply reply) {
    // The function holds its own copy of the reply and returns a new copy for each request.
    route(path, [reply](const RecordedRequest&) { return reply; });
}

std::uint16_t TestWebServer::port() const { return state->acceptor.local_endpoint().port(); }

std::string TestWebServer::baseUrl() const {
    return std::string(state->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port());
}

const std::string& TestWebServer::authorityPem() const { return state->authority; }

// Returns a copy, because connection threads may append while the caller reads.
std::vector<RecordedRequest> TestWebServer::requests() const {
    std::lock_guard lock(state->mutex);
    return state->recorded;
}

void TestWebServer::clearRequests() {
    std::lock_guard lock(state->mutex);
    state->recorded.clear();
}

// Ends the stalls of all connections, present and future, for the rest of the server's life. A
// released stall closes its connection without sending the remaining bytes.
void TestWebServer::releaseStalls() {
    {
        std::lock_guard lock(state->mutex);
        state->stallsReleased = true;
    }
    state->released.notify_all();
}

} // namespace tz::test

// A 64 MiB file uploaded through the storage upload handler ("create_asset" on a local HTTPS stand-in,
// then a PUT to the "uploadUrl" it names, with throttled progress reports) against libcurl's easy
// interface PUTting the same file to the same URL. The goal: the handler costs at most 1.1 times the
// plain PUT.
#include "bench/BenchSupport.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "platform/net/TransferEngine.h"
#include "platform/net/Uploads.h"
#include "platform/net/testing/RunLoopWait.h"
#include "platform/net/testing/TestWebServer.h"
#include "webservice/account/Server.h"
#include "webservice/account/StorageUpload.h"
#include "webservice/client/WebClient.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace tz;

// 67,108,864 bytes. The file is written to this size, both sides announce it, and an upload
// succeeds only if the server received exactly this many.
constexpr std::int64_t kFileSize = std::int64_t(64) << 20;

/** A file read through its descriptor. */
class FileSource final : public Counted<IStream> {
public:
    // Each source opens its own descriptor and so starts at byte 0 with a position of its own. If
    // opening fails, fd stays negative and read, tell and seek answer -1.
    explicit FileSource(const char* path) : fd(::open(path, O_RDONLY | O_CLOEXEC)) {}
    ~FileSource() override {
        if (fd >= 0) ::close(fd);
    }
    // Answers what the system call does: the bytes read, possibly fewer than asked for, 0 at the
    // end of the file and -1 on an error.
    std::int32_t read(void* target, std::int32_t count) override {
        const ssize_t got = fd >= 0 ? ::read(fd, target, static_cast<std::size_t>(count)) : -1;
        return static_cast<std::int32_t>(got);
    }
    std::int32_t write(const void*, std::int32_t) override { return -1; }
    // Seeking by 0 from the current position reports it without moving.
    std::int64_t tell() override { return fd >= 0 ? ::lseek(fd, 0, SEEK_CUR) : -1; }
    bool isSeekable() const override { return true; }
    // A mode other than kSeekSet and kSeekCurrent counts from the end of the file.
    std::int64_t seek(std::int64_t position, std::int32_t mode) override {
        return fd >= 0 ? ::lseek(fd, position,
                                 mode == kSeekSet       ? SEEK_SET
                                 : mode == kSeekCurrent ? SEEK_CUR
                                                        : SEEK_END)
                       : -1;
    }

private:
    int fd;
};

// Receives the messages of one upload and remembers its end; the upload functions poll done while
// they pump the run loop. Messages with another ID are ignored. The code is 0 on success, and it
// stays or becomes -1 when no result was given.
class EndWatch : public Object {
public:
    void notify(ISubject*, IMessage& message) override {
        if (std::string(message.getID().str()) == upload::kUploadComplete) {
            done = true;
            code = message.getArgCount() > 0 ? message.getArg(0).asInt() : -1;
        }
    }
    bool done = false;
    std::int32_t code = -1;
};

// Holds what the uploads share: the local server, the client objects and the temporary file. The
// web server is declared first and so destroyed last, after this struct has let go of the
// uploader.
struct Setup {
    Setup() {
        registerWebClientClasses();
        registerAccountClasses();
        // The local server's certificate comes from its own authority, which the network library
        // has to accept before an HTTPS request can succeed.
        ZorvNetSetTrustedCertificateForTesting(web.authorityPem());
        // The server's address is known only at run time, so it is spliced into the reply. The
        // path it names, /upload/A1, must match the route below and the path arrived() looks for.
        web.route("/api/user/storage/create_asset",
                  test::WebReply::text(R"({"resultCode":"OK","response":{"uploadUrl":")" + web.baseUrl() +
                                       R"(/upload/A1","assetId":"A1"}})"));
        web.route("/api/user/storage/update_progress", test::WebReply::text(R"({"resultCode":"OK"})"));
        web.route("/upload/A1", test::WebReply::text(""));
        // The base ends in /api because the storage routes above start with it.
        server->baseUrl = Url(String::fromUTF8(web.baseUrl() + "/api"), IUrl::kFile);
        server->language = "en";
        // mkstemp replaces the X's in place, so this has to be a writable array; afterwards it
        // holds the file's real name.
        char pattern[] = "/tmp/tz-upload-bench-XXXXXX";
        const int fd = ::mkstemp(pattern);
        const std::string block(1 << 20, 'b');
        // Writes 64 blocks of 1 MiB. If creating or writing the file fails, it is missing or
        // short, and the size check before the timing stops the run.
        for (std::int64_t written = 0; fd >= 0 && written < kFileSize;
             written += static_cast<std::int64_t>(block.size()))
            if (::write(fd, block.data(), block.size()) < 0) break;
        if (fd >= 0) ::close(fd);
        file = pattern;
    }
    ~Setup() { ::unlink(file.c_str()); }

    test::TestWebServer web;
    ObjectRef<Server> server = makeRef<Server>();
    ObjectRef<WebUploader> uploader = makeRef<WebUploader>();
    std::string file;
};

// Built on the first call and kept until the process exits, so starting the server and writing the
// file stay outside the timed uploads.
Setup& setup() {
    static Setup instance;
    return instance;
}

/** Bytes of the last PUT the server received; the server's record is emptied (no 64 MiB bodies kept). */
std::int64_t arrived(Setup& s) {
    std::int64_t bytes = 0;
    for (const auto& request : s.web.requests())
        if (request.path == "/upload/A1") bytes = static_cast<std::int64_t>(request.body.size());
    // Without this, an earlier PUT in the record could stand in for one that never arrived.
    s.web.clearRequests();
    return bytes;
}

/** One upload through the handler and the uploader; true when the whole file arrived. */
bool uploadThroughHandler(Setup& s) {
    UploadDescription description;
    description.header.accountToken = String("bench");
    description.categoryId = String("backups");
    description.fileName = String("take.wav");
    description.fileSize = kFileSize;
    auto handler = makeRef<StorageUploadHandler>(*s.server, *s.uploader, description);
    auto watch = makeRef<EndWatch>();
    auto source = makeRef<FileSource>(s.file.c_str());
    handler->beginUpload(watch->asUnknown(), source.get());
    // The end message alone is not enough: waiting until the handler has nothing pending keeps
    // this upload's requests from running into the next measurement.
    const bool ok =
        test::pumpUntil([&] { return watch->done && !handler->hasPending(); }) && watch->code == 0;
    return ok && arrived(s) == kFileSize;
}

/** The uploader alone: the PUT without the storage requests around it. */
bool uploadThroughUploader(Setup& s) {
    auto watch = makeRef<EndWatch>();
    auto source = makeRef<FileSource>(s.file.c_str());
    const std::string target = s.web.baseUrl() + "/upload/A1";
    // A refused start returns at once, since waiting for an end message would make no sense. The
    // content type is the one the curl side sends.
    if (s.uploader->startUpload("PUT", target.c_str(), source.get(),
                                {{"Content-Type", "application/octet-stream"}}, watch.get()) != kResultOk)
        return false;
    return test::pumpUntil([&] { return watch->done; }) && watch->code == 0 && arrived(s) == kFileSize;
}

// Libcurl passes a size of 1, so the item count from fread is a byte count; 0 ends the upload.
size_t readFromFile(char* data, size_t size, size_t count, void* file) {
    return std::fread(data, size, count, static_cast<FILE*>(file));
}

/** The same file PUT with libcurl's easy interface; true when the whole file arrived. */
bool uploadWithCurl(Setup& s) {
    const std::string address = s.web.baseUrl() + "/upload/A1";
    const std::string pem = s.web.authorityPem();
    FILE* file = std::fopen(s.file.c_str(), "rb");
    if (!file) return false;
    // A new handle for each upload, so connecting and the TLS handshake are part of every PUT.
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    // With the copy flag libcurl keeps its own copy of the certificate text. The cast is needed
    // only because the field is not const.
    curl_blob blob{const_cast<char*>(pem.data()), pem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &readFromFile);
    curl_easy_setopt(easy, CURLOPT_READDATA, file);
    // With the length known, the request can announce it instead of sending the body in chunks.
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(kFileSize));
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
    // A header with nothing after the colon removes the one libcurl would add. A large upload
    // would otherwise send "Expect: 100-continue" and might wait for the server's answer before
    // the body.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    long status = 0;
    const bool sent = curl_easy_perform(easy) == CURLE_OK;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // Libcurl does not copy the header list, so it is freed only after the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    std::fclose(file);
    // All three are needed: an HTTP error status still counts as CURLE_OK here, and a status of
    // 200 does not show how many bytes came in.
    return sent && status == 200 && arrived(s) == kFileSize;
}

int run(int argc, char** argv) {
    int reps = 7;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
    Setup& s = setup();
    // Both sides must deliver the whole file, or the figures compare different work.
    if (!uploadThroughHandler(s) || !uploadWithCurl(s)) {
        std::fprintf(stderr, "an upload did not deliver the whole file\n");
        return 1;
    }
    std::vector<bench::PairedRow> rows;
    // Wall time: the transfers run on the network library's thread, which the caller's CPU time misses.
    rows.push_back({"64 MiB file: upload handler / curl easy PUT",
                    [&] { uploadThroughHandler(s); },
                    [&] { uploadWithCurl(s); },
                    {},
                    {},
                    true});
    // Set beside the first row, this shows how much of the handler's cost is the uploader's own
    // and how much comes from the storage requests around it.
    rows.push_back({"(uploader alone) / curl easy PUT",
                    [&] { uploadThroughUploader(s); },
                    [&] { uploadWithCurl(s); },
                    {},
                    {},
                    true});
    bench::runInterleaved(rows, reps);
    std::printf("create_asset, PUT to its uploadUrl and throttled progress reports on a local HTTPS server; "
                "goal: at most 1.1 times libcurl's easy PUT\n");
    bench::printPairedRows(rows, 44);
    return 0;
}

} // namespace

int main(int argc, char** argv) { return run(argc, argv); }

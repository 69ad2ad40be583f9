// A content package downloaded through the "webservice" scheme from the local HTTPS stand-in into a file,
// against libcurl's easy interface fetching the same URL into a file. The goal: the scheme costs at most
// 1.1 times the plain fetch. Rounds interleaved, medians of wall time.
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "foundation/storage/url/Url.h"
#include "platform/net/TransferEngine.h"
#include "platform/net/WebInterfaces.h"
#include "webservice/client/ResultLists.h"
#include "webservice/client/ServiceClient.h"
#include "webservice/client/ServiceScheme.h"
#include "webservice/client/WebClient.h"
#include "webservice/testing/ServiceStandIn.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tz;

// 64 << 20 is 67,108,864 bytes; schemeDownload compares the stream's byte count with exactly this
// figure, so a package cut short counts as a failure.
constexpr std::int64_t kPackageSize = std::int64_t(64) << 20;

/** A file written through its descriptor. */
class FileStream final : public Counted<IStream> {
public:
    // O_TRUNC empties the file at each open, so repeated downloads to one path never add up. When
    // open fails, fd is -1, the writes fail, written stays 0 and the size check in schemeDownload
    // rejects the run.
    explicit FileStream(const char* path)
        : fd(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {}
    ~FileStream() override {
        if (fd >= 0) ::close(fd);
    }
    std::int32_t read(void*, std::int32_t) override { return -1; }
    // A short write is passed on as it happened: if 4096 of 16384 bytes are stored, the caller
    // gets 4096 and written grows by 4096. An error returns -1 and leaves written alone.
    std::int32_t write(const void* source, std::int32_t count) override {
        const ssize_t wrote = ::write(fd, source, static_cast<std::size_t>(count));
        if (wrote > 0) written += wrote;
        return static_cast<std::int32_t>(wrote);
    }
    std::int64_t tell() override { return written; }
    bool isSeekable() const override { return false; }
    std::int64_t seek(std::int64_t, std::int32_t) override { return written; }

    std::int64_t written = 0;

private:
    int fd;
};

struct Setup {
    Setup() : service("0123456789abcdef", "fedcba9876543210") {
        registerWebClientClasses();
        registerServiceProtocol();
        service.setPackageSize(kPackageSize);
        ZorvNetSetTrustedCertificateForTesting(service.server().authorityPem());
        gateway = makeRef<ServiceGateway>();
        gateway->serviceUrl = Url(String::fromUTF8(service.serviceUrl()), IUrl::kFile);
        gateway->setCipher(Material("0123456789abcdef", 16), Material("fedcba9876543210", 16));
        // mkstemp writes the chosen name over the X's, so the pattern has to be a writable array.
        // The descriptor is closed at once because both sides open the file again by its path.
        char pattern[] = "/tmp/tz-bench-XXXXXX";
        const int fd = ::mkstemp(pattern);
        if (fd >= 0) ::close(fd);
        file = pattern;
    }
    ~Setup() { ::unlink(file.c_str()); }

    test::ServiceStandIn service;
    ObjectRef<ServiceGateway> gateway;
    std::string file;
};

Setup& setup() {
    static Setup instance;
    return instance;
}

bool schemeDownload(Setup& s, const std::string& address) {
    ObjectRef<IWebCredentials> credentials = adoptRef(s.gateway->createCredentials());
    auto stream = makeRef<FileStream>(s.file.c_str());
    std::int32_t status = 0;
    return ZorvGetWebService().downloadData(address.c_str(), stream.get(), credentials.get(), nullptr, 0,
                                            &status) == kResultOk &&
           stream->written == kPackageSize;
}

// libcurl takes any return other than size * count as a write error. It always passes a size of 1,
// so fwrite's item count is also the byte count.
size_t writeToFile(char* data, size_t size, size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<FILE*>(file));
}

// Each call makes and destroys its own easy handle, so no connection is carried over and every
// fetch pays for its own connect and TLS handshake.
bool curlDownload(Setup& s, const std::string& address, const std::string& pem) {
    FILE* file = std::fopen(s.file.c_str(), "wb");
    if (!file) return false;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_blob blob{const_cast<char*>(pem.data()), pem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeToFile);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, file);
    long status = 0;
    // An HTTP error page also yields CURLE_OK, since CURLOPT_FAILONERROR is not set, so the status
    // has to be checked as well.
    const bool fetched = curl_easy_perform(easy) == CURLE_OK;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(easy);
    // Closing flushes what stdio still buffers, and it happens inside the function so that the
    // measured time covers it.
    std::fclose(file);
    return fetched && status == 200;
}

int run(int argc, char** argv) {
    int reps = 6;
    // Stopping one short of the end keeps argv[i + 1] valid, so a trailing --reps is ignored. Text
    // that is not a number gives 0 and is raised to 1.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
    Setup& s = setup();
    ContentItem item;
    item.title = String("Pack");
    Url url;
    ServiceGateway::makeContentPackageUrl(url, item);
    String text;
    url.getUrl(text, true);
    const std::string schemeAddress = text.toUTF8();
    const std::string plainAddress = s.service.serviceUrl() + "/downloadContentPackage.action?contentId=Pack";
    const std::string pem = s.service.server().authorityPem();
    // One untimed download per side comes first, so that a broken setup ends with a message; the
    // timed lambdas return nothing and can only abort.
    if (!schemeDownload(s, schemeAddress) || !curlDownload(s, plainAddress, pem)) {
        std::fprintf(stderr, "a download failed\n");
        return 1;
    }
    std::vector<bench::PairedRow> rows;
    rows.push_back({"64 MiB into a file: scheme / curl easy",
                    [&] {
                        if (!schemeDownload(s, schemeAddress)) std::abort();
                    },
                    [&] {
                        if (!curlDownload(s, plainAddress, pem)) std::abort();
                    },
                    {},
                    {},
                    true}); // wall time: the scheme transfers on the network library's thread
    bench::runInterleaved(rows, reps);
    std::printf("wall time of each download; goal: the scheme at most 1.1 times the plain fetch\n");
    bench::printPairedRows(rows, 40);
    return 0;
}

} // namespace

int main(int argc, char** argv) { return run(argc, argv); }

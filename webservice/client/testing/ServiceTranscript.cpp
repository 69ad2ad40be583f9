// What a user can run: the account service client end to end against a stand-in service on 127.0.0.1.
// A throwaway authority signs the stand-in's certificate, a temporary key store holds a fresh key and
// vector, and the program sends the version query and an encrypted request, downloads a content package
// through the "webservice" scheme into a file, and prints a transcript. Keys and tokens appear only as
// sizes. Exit code 0 when every step gave what it should.
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "platform/net/TransferEngine.h"
#include "platform/net/testing/RunLoopWait.h"
#include "platform/security/CryptoService.h"
#include "platform/security/KeyStore.h"
#include "platform/system/packages/SystemFolders.h"
#include "webservice/client/ResultLists.h"
#include "webservice/client/ServiceClient.h"
#include "webservice/client/ServiceScheme.h"
#include "webservice/client/WebClient.h"
#include "webservice/testing/ServiceStandIn.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace tz;

// A write-only sink for bytes that arrive in order. Reading fails with -1, and seeking ignores its
// arguments and moves nothing: it answers the count of bytes written so far, as tell does.
class FileStream final : public Counted<IStream> {
public:
    // O_TRUNC drops what an earlier file of that name held, and mode 0600 gives a new file to its
    // owner alone. A failed open leaves fd at -1; the constructor does not report it, and write
    // then returns -1.
    explicit FileStream(const std::string& path)
        : fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {}
    ~FileStream() override {
        if (fd >= 0) ::close(fd);
    }
    std::int32_t read(void*, std::int32_t) override { return -1; }
    std::int32_t write(const void* source, std::int32_t count) override {
        const ssize_t wrote = fd >= 0 ? ::write(fd, source, static_cast<std::size_t>(count)) : -1;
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

int failures = 0;

// A failed check is printed and counted and the run goes on, so later steps still show in the
// transcript; the count decides the exit code at the end.
void expect(bool condition, const char* what) {
    if (!condition) {
        std::printf("  FAILED: %s\n", what);
        ++failures;
    }
}

// Takes over the caller's reference to raw and runs the event loop until the state is above 1. The
// cast only borrows the request from the result, so retainRef takes a reference of its own before
// result and operation go out of scope.
ObjectRef<AsyncServiceRequest> waitFor(IAsyncOperation* raw) {
    ObjectRef<IAsyncOperation> operation = adoptRef(raw);
    test::pumpUntil([&] { return operation->getState() > 1; });
    Variant result;
    operation->getResult(result);
    return retainRef(unknown_cast<AsyncServiceRequest>(result.asUnknown()));
}

// Turns line ends into visible text, so that a value stays on one line of the transcript.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

void printResult(const char* action, AsyncServiceRequest* request) {
    String code;
    String text;
    String value;
    std::int64_t bytes = 0;
    if (request) {
        request->getResultCode(code);
        request->getResultText(text);
        request->getValue(value, nullptr);
        // getStream hands over a reference, which adoptRef releases at the end of the if. The
        // position that a seek to the end returns is the length in bytes.
        if (ObjectRef<IStream> data = adoptRef(request->getStream()))
            bytes = data->seek(0, IStream::kSeekEnd);
    }
    // The value is cut to 40 bytes before escaping, so the cut cannot split an escape pair. A null
    // request prints status 0 and empty texts.
    std::printf("%-32s status %3d  code %-15s text \"%s\"  %lld bytes  value \"%s\"\n", action,
                request ? request->status : 0, code.toUTF8().c_str(), text.toUTF8().c_str(),
                static_cast<long long>(bytes), escaped(value.toUTF8().substr(0, 40)).c_str());
}

} // namespace

int main() {
    // mkdtemp replaces the six X in place, so this has to be a writable array and not a pointer to
    // a literal.
    char pattern[] = "/tmp/tz-transcript-XXXXXX";
    if (!::mkdtemp(pattern)) return 2;
    const std::string folder = pattern;
    ZorvSetSystemFolder(kSystemFolderSettings, folder.c_str());
    ZorvSetKeyStoreFolder(folder + "/keys");
    registerWebClientClasses();

    // A fresh key and vector for this run, kept only in the temporary key store.
    std::string key(16, '\0');
    std::string vector(16, '\0');
    ZorvGetCryptoService().randomBytes(key.data(), key.size());
    ZorvGetCryptoService().randomBytes(vector.data(), vector.size());
    ZorvGetKeyStore().writeEntry(ServiceGateway::kKeyStoreItem, 1, vector.data(), 16);
    ZorvGetKeyStore().writeEntry(ServiceGateway::kKeyStoreItem, 2, key.data(), 16);
    struct stat info {};
    // The mask 077 picks the rights of group and others: 0600 gives 0, while 0640 would give 040.
    // A file that cannot be examined counts as not private.
    const bool privateFile =
        ::stat((folder + "/keys/WebService.key").c_str(), &info) == 0 && (info.st_mode & 077) == 0;

    test::ServiceStandIn service(key, vector);
    service.setVersion("2.4.1");
    service.setReply("getContent.action", "OK", "", "line one\nline two");
    service.setPackageSize(1 << 20);
    ZorvNetSetTrustedCertificateForTesting(service.server().authorityPem());
    Attributes::setString(XmlSettings::instance().getAttributes(String(ServiceGateway::kSettingsSection)),
                          ServiceGateway::kServiceUrlSetting, String::fromUTF8(service.serviceUrl()));
    registerServiceProtocol();

    // Nothing here calls configure, so the key entries and the service URL have to be stored
    // before this first use of instance; the check on the cipher below shows whether the keys were
    // picked up.
    ServiceGateway& gateway = ServiceGateway::instance();
    gateway.authToken = String("token-of-the-user");
    std::printf("stand-in service at %s (certificate of a throwaway authority)\n",
                service.serviceUrl().c_str());
    std::printf(
        "key store: %s, item \"%s\" in a %s file; key %d bytes, vector %d bytes, token %d bytes\n",
        ZorvGetKeyStore().getBackendName(), ServiceGateway::kKeyStoreItem, privateFile ? "0600" : "readable",
        gateway.cipher ? gateway.cipher->getSecretKey().getSize() : 0,
        gateway.cipher ? gateway.cipher->getInitialVector().getSize() : 0, gateway.authToken.length());
    expect(privateFile && gateway.cipher, "the gateway took its cipher from the private key store");

    ContentItem item;
    item.id = String("17");
    item.title = String("Drums");
    ObjectRef<AsyncServiceRequest> version = waitFor(gateway.queryVersion(item));
    printResult("version.action", version.get());
    String versionText;
    if (version) version->getValue(versionText, nullptr);
    // The service sends 2.4.1; getValue ends each line with CR LF, hence the longer text.
    expect(versionText.toUTF8() == "2.4.1\r\n", "the version query answers the version");

    auto request = makeRef<AsyncServiceRequest>(String("getContent.action"));
    request->getParameters().set(String("contentId"), String("Drums"));
    ObjectRef<AsyncServiceRequest> content = waitFor(gateway.sendRequest(request.detach()));
    printResult("getContent.action (encrypted)", content.get());
    String code;
    if (content) content->getResultCode(code);
    expect(code.toUTF8() == "OK", "the encrypted request is answered");
    const auto calls = service.calls();
    // The size is tested first, so calls[1] is read only when it exists. Entry 0 is the version
    // query, entry 1 the encrypted request.
    expect(calls.size() == 2 && calls[1].encrypted && !calls[1].unreadable,
           "the stand-in decrypted the parameters");

    Url url;
    ServiceGateway::makeContentPackageUrl(url, item);
    String address;
    url.getUrl(address, true);
    ObjectRef<IWebCredentials> credentials = adoptRef(gateway.createCredentials());
    auto file = makeRef<FileStream>(folder + "/package.bin");
    std::int32_t status = 0;
    // The call returns when the transfer is over, so status and written can be read straight after
    // it.
    const tresult result = ZorvGetWebService().downloadData(address.toUTF8().c_str(), file.get(),
                                                            credentials.get(), nullptr, 0, &status);
    std::printf("%-32s status %3d  result 0x%08x  %lld bytes into a file\n", address.toUTF8().c_str(), status,
                static_cast<unsigned>(result), static_cast<long long>(file->written));
    std::printf("credentials: %s\n", credentials->describe().c_str());
    expect(result == kResultOk && file->written == (1 << 20), "the package arrived whole");

    unregisterServiceProtocol();
    ZorvNetResetForTesting();
    ZorvSetKeyStoreFolder("");
    std::error_code ignored;
    // The overload with an error code reports a failure there instead of throwing, so a folder
    // that cannot be removed leaves the exit code as it is.
    std::filesystem::remove_all(folder, ignored);
    std::printf("%s\n", failures == 0 ? "all steps gave what they should" : "some steps failed");
    return failures == 0 ? 0 : 1;
}

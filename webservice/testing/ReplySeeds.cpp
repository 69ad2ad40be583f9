// Writes fuzz seeds from what the stand-ins really send: every reply body is fetched over HTTPS from a
// running stand-in and stored as it arrived, so the seeds have the shapes the readers meet in use.
// Usage: webservice_reply_seeds <corpus folder> (writes into its ServiceReply, AccountReply, AccountService
// and TokenRefresh folders).
#include "platform/net/TransferEngine.h"
#include "platform/net/testing/TestWebServer.h"
#include "webservice/testing/AccountStandIn.h"
#include "webservice/testing/ServiceStandIn.h"

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace tz;

/** The body of the reply, empty when no exchange took place. */
std::string fetch(const std::string& method, const std::string& url, std::string body = {}) {
    auto transfer = std::make_shared<net::Transfer>();
    transfer->method = method;
    transfer->url = url;
    transfer->body = std::move(body);
    // The bodies sent here are form text, name=value pairs joined by "&", and have to be announced
    // as such.
    if (transfer->method == "POST")
        transfer->headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    struct Done {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };
    // Shared with the callback, so that the mutex and the condition outlive this function if the
    // callback is still unlocking when the wait returns.
    auto done = std::make_shared<Done>();
    // Set before the transfer starts, or a quick one could end with nobody told and the wait below
    // would never finish.
    transfer->onDone = [done] {
        std::lock_guard lock(done->mutex);
        done->done = true;
        done->ended.notify_all();
    };
    net::startTransfer(transfer);
    // Locked only after the start, so a callback that runs at once is not blocked. The flag
    // checked in the wait covers that case too, as well as wake-ups without cause.
    std::unique_lock lock(done->mutex);
    done->ended.wait(lock, [&] { return done->done; });
    // Read only once the transfer has ended. An exchange with an empty body looks the same to the
    // caller as no exchange at all.
    return transfer->exchanged ? transfer->received : std::string();
}

bool write(const std::filesystem::path& file, const std::string& bytes) {
    // Binary mode stores the bytes as they arrived, without translating line ends. A file stream
    // creates no folders, so the target folder must already exist.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        // Tells wrong usage apart from a run in which seeds are missing, which ends with 1.
        return 2;
    }
    const std::filesystem::path corpus = argv[1];
    int failures = 0;
    // Counts a failure and carries on, so that a single run reports all the seeds it could not
    // store. An empty reply is a failure and leaves no file behind.
    auto store = [&](const std::filesystem::path& file, const std::string& bytes) {
        if (bytes.empty()) {
            std::fprintf(stderr, "no reply for %s\n", file.c_str());
            ++failures;
            return;
        }
        if (!write(file, bytes)) ++failures;
    };

    {
        test::ServiceStandIn service; // without cipher: the fuzz target encrypts the seeds itself
        ZorvNetSetTrustedCertificateForTesting(service.server().authorityPem());
        service.setVersion("2.4.1");
        service.setReply("getContent.action", "OK", "", "line one\nline two");
        service.setReply("fields.action", "OK", "", "id=17\r\ntitle=Live set\r\nsize=123456\r\n");
        service.setReply("login.action", "ERR_TOKEN", "Invalid Token", "");
        // C3 BC is the UTF-8 form of the letter ü, so this seed carries text beyond ASCII.
        service.setReply("a.action", "ERR_INPUT", "Die Eingabe ist ung\xC3\xBCltig.", "");
        const std::string folder = (corpus / "ServiceReply").string();
        const std::vector<std::pair<std::string, std::string>> actions = {
            {"getContent.action", "standin-content.xml"},  {"fields.action", "standin-fields.xml"},
            {"login.action", "standin-invalid-token.xml"}, {"a.action", "standin-error-text.xml"},
            {"version.action", "standin-version.txt"},
        };
        for (const auto& [action, file] : actions)
            store(std::filesystem::path(folder) / file,
                  fetch("POST", service.serviceUrl() + "/" + action, "request=" + action + "&locale=en"));
    }
    {
        test::AccountStandIn account;
        ZorvNetSetTrustedCertificateForTesting(account.server().authorityPem());
        const std::string api = account.baseUrl() + "/api/user/";
        const std::string token = "access_token=AT-password&language=en";
        struct Call {
            const char* method;
            std::string url;
            std::string body;
            const char* file;
        };
        const std::vector<Call> calls = {
            {"POST", api + "get_token", "username=ann&password=s3cret&app=seed", "standin-token.json"},
            {"POST", api + "get_token", "username=ann&password=wrong&app=seed",
             "standin-wrong-password.json"},
            {"GET", api + "cognito_config?language=en", "", "standin-configuration.json"},
            {"GET", api + "profile?" + token, "", "standin-profile.json"},
            {"GET", api + "profile?access_token=expired&language=en", "", "standin-rejected-token.json"},
            {"GET", api + "storage?" + token, "", "standin-storage.json"},
            {"POST", api + "storage/create_asset", token + "&name=take.wav", "standin-create-asset.json"},
            {"POST", api + "storage/update_progress", token + "&progress=50", "standin-ok.json"},
            {"GET", api + "collaboration/collaborators?" + token, "", "standin-collaborators.json"},
            {"GET", api + "betas?" + token, "", "standin-betas.json"},
            {"POST", account.baseUrl() + "/oauth2/token",
             "grant_type=refresh_token&client_id=pool-app&refresh_token=RT-password", "standin-refresh.json"},
        };
        // Filled in the loop by the call whose file is standin-refresh.json. If that name changes
        // in one place only, the seeds after the loop hold nothing but their leading byte.
        std::string refreshed;
        for (const Call& call : calls) {
            // Fetched once and stored twice, so both folders get identical bytes. A missing reply
            // therefore counts as two failures.
            const std::string reply = fetch(call.method, call.url, call.body);
            // The same replies as the endpoints read them.
            for (const char* target : {"AccountReply", "AccountService"})
                store(corpus / target / call.file, reply);
            if (std::string(call.file) == "standin-refresh.json") refreshed = reply;
        }
        // The token endpoint's reply as the refresh reads it: a byte picking the status and token kind first.
        store(corpus / "TokenRefresh" / "standin-refresh.bin", std::string(1, '\0') + refreshed);
        // The leading byte is built from a count and a character because in the first of these
        // three seeds it is zero, which a C string cannot carry. It also means that store never
        // sees an empty text here; a missing refresh reply has already been counted in the loop.
        store(corpus / "TokenRefresh" / "standin-refresh-id.bin", std::string(1, '\2') + refreshed);
        store(corpus / "TokenRefresh" / "standin-refresh-refused.bin", std::string(1, '\1') + refreshed);
    }
    // Placed after both blocks, when no fetch is left that relies on the certificates set above.
    ZorvNetResetForTesting();
    std::printf("%s\n", failures ? "some seeds are missing" : "seeds written");
    return failures ? 1 : 0;
}

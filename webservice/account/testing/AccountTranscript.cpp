// What a user can run: the account service client end to end against a stand-in of the service and of
// the token endpoint on 127.0.0.1 (certificate of a throwaway authority). It signs in with user name and
// password, plays the browser sign-in headless (the authorisation URL redirects to a loopback listener
// with the state and a refresh token), reads the profile, refreshes the token, lists the storage,
// uploads a 5 MB file, fetches its download link, invites and lists collaborators, lists betas, then
// tries a rejected token and a forged redirect. The token is kept in the key store's file form in a
// temporary folder. Tokens appear only as their length. Exit code 0 when every step gave what it should.
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "platform/net/TransferEngine.h"
#include "platform/net/testing/RunLoopWait.h"
#include "platform/net/testing/TestWebServer.h"
#include "platform/security/KeyStore.h"
#include "platform/system/packages/SystemFolders.h"
#include "webservice/account/AccountToken.h"
#include "webservice/account/Server.h"
#include "webservice/account/StorageUpload.h"
#include "webservice/client/ResultLists.h"
#include "webservice/client/WebClient.h"
#include "webservice/testing/AccountStandIn.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using namespace tz;

// Raised by expect() and turned into the exit code at the end of main(). A failed step does not
// stop the run, so later steps must cope with missing results.
int failures = 0;

void expect(bool condition, const char* what) {
    if (!condition) {
        ++failures;
        std::printf("  FAILED: %s\n", what);
    }
}

// A missing token shows as 0 characters, which makes the failure visible without printing a
// secret.
std::string shown(const String& token) {
    return "[token: " + std::to_string(token.length()) + " characters]";
}

// Takes over the caller's reference to the operation and runs the main loop until its state rises
// above 1, then returns the result with a reference of its own. The state is copied out first
// because the operation is released on return. Callers test the returned pointer, as an operation
// may end without a ServerResult.
ObjectRef<ServerResult> waitFor(IAsyncOperation* raw, std::int32_t* state = nullptr) {
    ObjectRef<IAsyncOperation> operation = adoptRef(raw);
    test::pumpUntil([&] { return operation->getState() > 1; });
    if (state) *state = operation->getState();
    Variant result;
    operation->getResult(result);
    return retainRef(unknown_cast<ServerResult>(result.asUnknown()));
}

// Prints one table row per call; line breaks in the service's text become spaces to keep it on one
// row. A null result is shown as "(none)".
void line(const char* call, ServerResult* result, const std::string& note = {}) {
    String code, text;
    if (result) {
        result->getResultCode(code);
        result->getResultText(text);
    }
    std::string message = text.toUTF8();
    for (char& c : message)
        if (c == '\n') c = ' ';
    std::printf("%-34s %-14s %s%s%s\n", call, result ? code.toUTF8().c_str() : "(none)", message.c_str(),
                note.empty() ? "" : "  ", note.c_str());
}

// Listens to the upload and thins out its progress lines. Starting from -25, the first report is
// printed, and after that only those at least 25 points above the last one shown, plus 100.
// Reports of 0, 10, 30, 50, 60 and 100 percent print 0, 30, 60 and 100.
class Progress : public Object {
public:
    void notify(ISubject*, IMessage& message) override {
        const std::string id = message.getID().str();
        const double value = message.getArgCount() > 0 ? message.getArg(0).asDouble() : -1;
        if (id == upload::kProgressNotify) {
            const int percent = static_cast<int>(value * 100);
            if (percent >= lastShown + 25 || percent == 100) {
                std::printf("  upload progress %3d %%\n", percent);
                lastShown = percent;
            }
        } else if (id == upload::kUploadComplete) {
            done = true;
            // The result code passes through the double unchanged, as a double holds every 32-bit
            // integer exactly. An end without an argument leaves -1, which is not taken for
            // success.
            code = static_cast<std::int32_t>(value);
        }
    }
    int lastShown = -25;
    bool done = false;
    std::int32_t code = -1;
};

// Counts the announcements instead of setting a flag, so that a double signal would also fail the
// check.
class ExpiryWatch : public Object {
public:
    void notify(ISubject*, IMessage& message) override {
        if (std::string(message.getID().str()) == account::kAccessTokenExpired) ++count;
    }
    int count = 0;
};

} // namespace

int main() {
    // mkdtemp() writes the final name into this array, so it cannot be a string literal. Exit code
    // 2 marks a failed setup, as opposed to 1 for failed steps.
    char pattern[] = "/tmp/tz-account-XXXXXX";
    if (!::mkdtemp(pattern)) return 2;
    const std::string folder = pattern;
    // Settings and key store are pointed at the temporary folder before the first entry is
    // written, which keeps this run's data apart from the user's own.
    ZorvSetSystemFolder(kSystemFolderSettings, folder.c_str());
    ZorvSetKeyStoreFolder(folder + "/keys");
    registerWebClientClasses();
    registerAccountClasses();

    test::AccountStandIn standIn;
    test::TestWebServer& service = standIn.server();
    test::TestWebServer& listener = standIn.listener();
    const std::string base = standIn.baseUrl();
    const std::string& signedIn = standIn.signedInToken();
    ZorvNetSetTrustedCertificateForTesting(service.authorityPem());
    auto& settings = XmlSettings::instance().getAttributes(String(account::kSettingsSection));
    // The service addresses are put into the settings before Server::instance() is first asked
    // for.
    Attributes::setString(settings, account::kBaseUrlSetting, String::fromUTF8(base + "/api"));
    Attributes::setString(settings, account::kAuthorizationUrlSetting, String::fromUTF8(base + "/authorize"));
    Server& server = Server::instance();
    server.language = "en";
    std::printf("stand-in service at %s, loopback listener at %s\n\n", base.c_str(),
                listener.baseUrl().c_str());

    // Sign in with user name and password.
    ObjectRef<ServerResult> result = waitFor(server.getToken(String("ann"), String("s3cret"), String("app")));
    String token;
    if (result) result->getValue(token, "token");
    line("user/get_token", result.get(), shown(token));
    expect(token.toUTF8() == signedIn, "the sign-in hands out the account token");
    ZorvGetKeyStore().writeEntry("AccountToken", 1, token.toUTF8().data(), token.length());
    struct stat info {};
    // The mask 077 selects the rights of group and others: mode 0600 leaves 0 and passes, 0644
    // leaves 044 and fails. A missing file fails as well.
    const bool privateFile =
        ::stat((folder + "/keys/AccountToken.key").c_str(), &info) == 0 && (info.st_mode & 077) == 0;
    std::printf("  kept in the key store (%s, %s file)\n", ZorvGetKeyStore().getBackendName(),
                privateFile ? "0600" : "readable");
    expect(privateFile, "the token is kept in a private file");

    // The browser sign-in, played headless.
    Url authorize;
    // Used again for the forged redirect at the end, so both sign-ins name the same callback
    // address.
    const Url redirect(String::fromUTF8(listener.baseUrl() + "/callback"), IUrl::kFile);
    expect(server.getAuthorizationUrl(authorize, String("app"), redirect) == kResultOk, "a sign-in starts");
    String address;
    authorize.getUrl(address, true);
    ObjectRef<IWebRequest> browser = createWebRequest();
    browser->open("GET", address.toUTF8().c_str(), true);
    browser->send(nullptr);
    test::pumpUntil([&] { return browser->getState() > 1; });
    std::string location;
    // The target is read from the header and fetched by a second request, doing by hand what a
    // browser does on a redirect.
    browser->getResponseHeader("Location", location);
    std::printf("%-34s status %d, redirected to the listener with state and refresh token\n",
                "authorize (browser)", browser->getStatus());
    ObjectRef<IWebRequest> callback = createWebRequest();
    callback->open("GET", location.c_str(), true);
    callback->send(nullptr);
    test::pumpUntil([&] { return callback->getState() > 1; });
    const auto arrived = listener.requests();
    expect(arrived.size() == 1, "the listener received the redirect");
    // The listener records path and query apart, so the full address is put together again here.
    // If nothing arrived the text stays empty, because the check above does not end the run and
    // arrived[0] would not exist.
    const std::string received =
        arrived.empty() ? "" : listener.baseUrl() + arrived[0].path + "?" + arrived[0].query;
    result = waitFor(server.refreshTokenFromUrl(String("app"), Url(String::fromUTF8(received), IUrl::kFile)));
    String browserToken;
    if (result) result->getValue(browserToken, "access_token");
    line("refreshTokenFromUrl (redirect)", result.get(), shown(browserToken));
    expect(!browserToken.isEmpty(), "the redirect gives an account token");

    // Profile, refresh.
    TokenArguments user;
    // From here on the browser sign-in's token is used, not the one from the password, so the
    // profile call also proves that this token works.
    user.header.accountToken = browserToken;
    result = waitFor(server.getProfile(user));
    UserProfile profile;
    const bool read = server.readProfile(profile, result ? result->asUnknown() : nullptr);
    line("user/profile", result.get(),
         read ? profile.firstName.toUTF8() + " " + profile.lastName.toUTF8() + ", born " +
                    std::to_string(profile.year)
              : "");
    expect(read && profile.year == 1990, "the profile is read");
    result = waitFor(server.refreshToken(String("app"), browserToken));
    String refreshed;
    if (result) result->getValue(refreshed, "access_token");
    // The refreshed text is parsed to look inside it: the refresh token it carries must be the new
    // one from the answer, which later refreshes depend on.
    AccountToken parsed;
    parsed.parse(refreshed);
    line("refresh", result.get(),
         shown(refreshed) + (parsed.refreshToken == "RT-rotated" ? ", rotated refresh token kept" : ""));
    expect(parsed.refreshToken == "RT-rotated", "the rotated refresh token is kept");
    // The storage and collaboration steps below run with the refreshed token, so they fail if the
    // refresh gave an unusable one.
    user.header.accountToken = refreshed;

    // Storage.
    result = waitFor(server.requestStorageItems(StorageFolderRef{user.header, String("backups"), String()}));
    // makeStorageList() takes an operation, but waitFor() has already released the original one.
    // The result is therefore wrapped in an operation that is complete from the start. The
    // collaborator and beta steps keep their operation and pass it on directly.
    ObjectRef<IAsyncOperation> done = adoptRef<IAsyncOperation>(AsyncOperation::createCompleted([&] {
        Variant value;
        value.setObjectShared(result.get());
        return value;
    }()));
    ObjectRef<StorageList> list = adoptRef(server.makeStorageList(done.get()));
    line("user/storage", result.get(), std::to_string(list ? list->count() : 0) + " entries");
    for (std::int32_t i = 0; list && i < list->count(); ++i)
        std::printf("  %-10s %s\n", list->at(i)->id.toUTF8().c_str(), list->at(i)->title.toUTF8().c_str());
    expect(list && list->count() == 2, "the storage lists two entries");

    // No rewind is needed after the write, because the uploader seeks to the start before it
    // reads.
    auto file = makeRef<MemoryStream>();
    const std::string bytes(5 * 1000 * 1000, 'u');
    file->write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    UploadDescription upload;
    upload.header = user.header;
    upload.categoryId = String("backups");
    upload.fileName = String("take.wav");
    upload.fileType = FileTypeTexts{String("Wave"), String("wav"), String("audio/wav")};
    upload.fileSize = static_cast<std::int64_t>(bytes.size());
    // Declared before the handler, which refers to it without counting: locals are destroyed in
    // reverse order, so the uploader goes last.
    auto uploader = makeRef<WebUploader>();
    auto handler = makeRef<StorageUploadHandler>(server, *uploader, upload);
    auto progress = makeRef<Progress>();
    handler->beginUpload(progress->asUnknown(), file.get());
    // beginUpload() does not wait for the end; the news arrives through the main loop, which has
    // to be pumped until the end is told.
    test::pumpUntil([&] { return progress->done; });
    std::printf("%-34s code %d, asset %s\n", "upload take.wav (5 MB)", progress->code,
                handler->getAssetId().toUTF8().c_str());
    // Compares what the service received with what was sent, since a result code of 0 alone would
    // not show a shortened body. The count stays 0 if no request reached the upload path.
    std::size_t putBytes = 0;
    for (const auto& request : service.requests())
        if (request.path == "/upload/A1") putBytes = request.body.size();
    expect(progress->code == 0 && putBytes == bytes.size(), "the file arrived whole");

    Url link;
    server.getDownloadUrl(link, StorageItemRef{user.header, String("backups"), handler->getAssetId()});
    // Prints a fixed text in place of the link itself, because the real link contains the access
    // token.
    std::printf("%-34s %s…access_token=[token]\n", "download link",
                (base + "/api/user/storage/download?").c_str());
    expect(!link.isEmpty(), "the download link is made");

    // Collaboration and betas.
    result = waitFor(
        server.inviteCollaborator(InvitationArguments{user.header, String("w1"), String("bo@example.org")}));
    line("invite_collaborator", result.get());
    ObjectRef<IAsyncOperation> people =
        adoptRef(server.requestCollaborators(WorkspaceRef{user.header, String("w1")}));
    // The lists are built from finished operations, so each one is awaited before its make call.
    test::pumpUntil([&] { return people->getState() > 1; });
    ObjectRef<CollaboratorList> collaborators = adoptRef(server.makeCollaboratorList(people.get()));
    std::printf("%-34s %d collaborator(s)\n", "collaborators", collaborators ? collaborators->count() : 0);
    expect(collaborators && collaborators->count() == 1, "one collaborator is listed");
    ObjectRef<IAsyncOperation> betas = adoptRef(server.requestBetaPrograms(user.header));
    test::pumpUntil([&] { return betas->getState() > 1; });
    ObjectRef<BetaProgramList> programs = adoptRef(server.makeBetaProgramList(betas.get()));
    std::printf("%-34s %d programme(s)\n", "betas", programs ? programs->count() : 0);
    expect(programs && programs->count() == 1, "one beta programme is listed");

    // A rejected token and a forged redirect.
    auto watch = makeRef<ExpiryWatch>();
    // Observed only around this one call, so expiry signals from other steps cannot change the
    // count. The observer is removed before the local reference to it ends.
    server.addObserver(watch.get());
    TokenArguments stale;
    stale.header.accountToken = String("stale");
    result = waitFor(server.getProfile(stale));
    server.removeObserver(watch.get());
    line("user/profile (rejected token)", result.get(),
         watch->count == 1 ? "accessTokenExpired signalled" : "");
    expect(watch->count == 1, "a rejected token is announced");
    Url again;
    // Opens a new sign-in first, so that a state is being waited for. The refusal below then tests
    // the mismatch with "forged" and not merely the absence of a sign-in.
    server.getAuthorizationUrl(again, String("app"), redirect);
    std::int32_t state = 0;
    waitFor(server.refreshTokenFromUrl(
                String("app"),
                Url(String::fromUTF8(listener.baseUrl() + "/callback?state=forged&refresh_token=RT-attacker"),
                    IUrl::kFile)),
            &state);
    // The refusal is checked from both sides: the operation must end in state 3, and no token
    // request carrying the forged refresh token may have reached the service. An error reported
    // after sending the token would give a count of 1 and fail.
    std::size_t grants = 0;
    for (const auto& request : service.requests())
        if (request.path == "/oauth2/token" &&
            test::AccountStandIn::queryValue(request.body, "refresh_token") == "RT-attacker")
            ++grants;
    std::printf("%-34s %s\n", "forged redirect",
                state == 3 && grants == 0 ? "refused, nothing sent" : "ACCEPTED");
    expect(state == 3 && grants == 0, "a forged redirect is refused");

    // The entry is removed while the key store still points at the temporary folder; only then are
    // the paths reset and the folder deleted.
    ZorvGetKeyStore().removeItem("AccountToken");
    ZorvNetResetForTesting();
    ZorvSetKeyStoreFolder("");
    std::error_code ignored;
    // The error_code overload does not throw, so leftover files do not change the exit code.
    std::filesystem::remove_all(folder, ignored);
    std::printf("\n%s\n", failures == 0 ? "all steps gave what they should" : "some steps failed");
    return failures == 0 ? 0 : 1;
}

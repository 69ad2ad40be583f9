// The account service of the second generation: the process-wide Server with its endpoints, the REST
// calls they make, and ServerResult, what a finished call hands back.
#pragma once

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/url/Url.h"
#include "platform/base/Async.h"
#include "platform/base/ObjectRef.h"
#include "webservice/client/Requests.h"
#include "webservice/client/ServiceClient.h"
#include "webservice/client/WebRequestOperation.h"

#include <cstdint>
#include <string>

namespace tz {

namespace account {
inline constexpr const char* kAccessTokenExpired = "accessTokenExpired";
inline constexpr const char* kUnauthorized = "unauthorized";
inline constexpr const char* kSettingsSection = "WebService";
inline constexpr const char* kBaseUrlSetting = "baseURL";
inline constexpr const char* kAuthorizationUrlSetting = "authorizationURL";
} // namespace account

inline constexpr tresult kResultInvalidArgument = static_cast<tresult>(0x80070057u);
inline constexpr tresult kResultUnexpected = static_cast<tresult>(0x8000FFFFu);

/** Every argument record of a call made for a signed-in user begins with this; only the account token
    is read. */
struct CallHeader {
    String first;
    String second;
    String accountToken;
};

struct TokenArguments {
    CallHeader header;
};

struct ContentArguments {
    CallHeader header;
    String productId;
    String contentId;
    String betaId;
};

struct IceConfigArguments {
    CallHeader header;
    std::int32_t timeToLive = 0;
};

struct DeveloperTokenArguments {
    CallHeader header;
    String publicKey;
    String vendorName;
};

struct PreferencesArguments {
    CallHeader header;
    String clientId;
    bool tracking = false;
};

struct UserProfile {
    String firstName;
    String lastName;
    String email;
    String language;
    String countryCode;
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
};

struct StorageFolderRef {
    CallHeader header;
    String categoryId;
    String parentId;
};

struct StorageItemRef {
    CallHeader header;
    String categoryId;
    String itemId;
};

struct CreateFolderArguments {
    CallHeader header;
    String categoryId;
    String parentId;
    String name;
};

struct UpdateAssetArguments {
    CallHeader header;
    String categoryId;
    String parentId;
    String id;
    String name;
};

/** A file type as the service takes it: description, extension, MIME type. */
struct FileTypeTexts {
    String description;
    String extension;
    String mimeType;
};

struct AssetDescription {
    CallHeader header;
    String categoryId;
    String parentId;
    String stemGroupingId;
    String formatGroupingId;
    String uploadType;
    String description;
    FileTypeTexts metaInfoType;
    String fileMetaInfo;
};

struct UploadDescription : AssetDescription {
    String fileName;
    FileTypeTexts fileType;
    std::int64_t fileSize = 0;
};

struct UploadProgress {
    CallHeader header;
    String categoryId;
    String assetId;
    std::int32_t percentDone = 0;
};

struct WorkspaceRef {
    CallHeader header;
    String workspaceId;
};

struct InvitationArguments {
    CallHeader header;
    String workspaceId;
    String email;
};

struct CollaboratorChange {
    CallHeader header;
    String id;
    String status;
    String role;
};

struct SyncCompleteArguments {
    CallHeader header;
    String folderId;
    bool firstSync = false;
};

namespace storage {
// The storage vocabulary, as the service uses it.
inline constexpr const char* kStorageSize = "storageSize";
inline constexpr const char* kStorageAvailable = "storageAvailable";
inline constexpr const char* kWorkspaces = "workspaces";
inline constexpr const char* kBackups = "backups";
inline constexpr const char* kWorkspace = "workspace";
inline constexpr const char* kFolder = "folder";
inline constexpr const char* kOther = "other";
inline constexpr const char* kStems = "stems";
inline constexpr const char* kMixdown = "mixdown";
inline constexpr const char* kRelease = "release";
inline constexpr const char* kSilent = "silent";
} // namespace storage

namespace collaboration {
inline constexpr const char* kOwner = "owner";
inline constexpr const char* kAdmin = "admin";
inline constexpr const char* kContributor = "contributor";
inline constexpr const char* kBrowser = "browser";
inline constexpr const char* kPending = "pending";
inline constexpr const char* kActive = "active";
inline constexpr const char* kApproved = "approved";
inline constexpr const char* kRejected = "rejected";
} // namespace collaboration

struct AccountToken;
class IStream;
class StorageList;
class FileTransfer;
class IUploadService;
class CollaboratorList;
class BetaProgramList;

class ServerResult : public Implements<Object, IServerResult> {
    DECLARE_CLASS(ServerResult, Object)
public:
    ServerResult() = default;
    ServerResult(const ServerResult& other);
    Object* clone() const override { return new ServerResult(*this); }
    /** Both result faces answer the full interface. */
    tresult queryInterface(const UID& iid, void** out) override;

    void getResultCode(String& code) const override;
    void getResultText(String& text) const override;
    void getValue(String& value, const char* key) const override;
    bool getAction(Url& url, String& title) const override;
    bool getFields(IStringDictionary& fields) const override;
    IStream* getStream() const override;
    AttributeQueue* getResponseList() const override;
    Attributes* getResponseAttributes() const override;
    bool isTokenInvalid() const override;

    std::int32_t status = 0;
    Response reply;
};

class RestRequestOperation : public WebRequestOperation {
public:
    explicit RestRequestOperation(ObjectRef<IWebRequest> request) : WebRequestOperation(std::move(request)) {}

    /** The body is the answer (a download), not a JSON reply. */
    bool rawResult = false;

protected:
    void onCompleted() override;
};

/** The endpoints, in this order: account and tokens, storage, collaboration and betas. Operations come with a
 * reference for the caller. */
class IWebAccountService : public IUnknown {
public:
    static constexpr UID iid{0x076B42DB, 0x2E5F, 0x443B, 0xB3, 0x4B, 0xB3, 0x47, 0xE1, 0x58, 0xFE, 0xB9};
    static constexpr UID iidAlias{0x17A8C1BD, 0xE2A4, 0x48E5, 0xA9, 0x40, 0xF5, 0xF9, 0x95, 0x53, 0x3B, 0x09};

    virtual void getContentDownloadUrl(Url& url, const ContentArguments& arguments) = 0;
    virtual IAsyncOperation* getContentVersion(const ContentArguments& arguments) = 0;
    virtual IAsyncOperation* downloadContent(const ContentArguments& arguments) = 0;
    virtual IAsyncOperation* getToken(const String& userName, const String& password,
                                      const String& clientId) = 0;
    virtual IAsyncOperation* getFirebaseToken(const TokenArguments& arguments) = 0;
    virtual IAsyncOperation* getIceConfig(const IceConfigArguments& arguments) = 0;
    virtual IAsyncOperation* getDeveloperToken(const DeveloperTokenArguments& arguments) = 0;
    virtual IAsyncOperation* getSegmentToken(const String& clientId) = 0;
    virtual IAsyncOperation* getCognitoConfig(const String& clientId) = 0;
    /** 0x80070057 for a redirect URL that is neither https with a host nor http to a loopback address. */
    virtual tresult getAuthorizationUrl(Url& url, const String& clientId, const Url& redirect) = 0;
    virtual IAsyncOperation* refreshTokenFromUrl(const String& clientId, const Url& url) = 0;
    virtual IAsyncOperation* refreshToken(const String& clientId, const String& accountToken) = 0;
    virtual tresult getTokenExpiration(std::int64_t& expiry, const String& accountToken) = 0;
    virtual tresult getEmailFromToken(String& email, const String& accountToken) = 0;
    virtual IAsyncOperation* getProfile(const TokenArguments& arguments) = 0;
    virtual bool readProfile(UserProfile& profile, IUnknown* result) = 0;
    virtual IAsyncOperation* setPreferences(const PreferencesArguments& arguments) = 0;

    // Storage
    virtual IAsyncOperation* requestStorageStats(const StorageFolderRef& arguments) = 0;
    virtual IAsyncOperation* requestStorageItems(const StorageFolderRef& arguments) = 0;
    /** A new list (a reference for the caller), or null. */
    virtual StorageList* makeStorageList(IAsyncOperation* finished) = 0;
    virtual IAsyncOperation* createFolder(const CreateFolderArguments& arguments) = 0;
    virtual IAsyncOperation* createAsset(const UploadDescription& arguments) = 0;
    virtual bool getUploadTarget(Url& url, String& assetId, IUnknown* result) = 0;
    virtual IAsyncOperation* updateUploadProgress(const UploadProgress& arguments) = 0;
    /** A new transfer of the local file (a reference for the caller), not started. */
    virtual FileTransfer* createUploadTransfer(const Url& localFile, const AssetDescription& description) = 0;
    virtual void getDownloadUrl(Url& url, const StorageItemRef& arguments) = 0;
    virtual IAsyncOperation* deleteStorageItem(const StorageItemRef& arguments) = 0;
    virtual IAsyncOperation* updateAsset(const UpdateAssetArguments& arguments) = 0;

    // Collaboration and betas
    virtual IAsyncOperation* requestCollaborators(const WorkspaceRef& arguments) = 0;
    virtual CollaboratorList* makeCollaboratorList(IAsyncOperation* finished) = 0;
    virtual IAsyncOperation* inviteCollaborator(const InvitationArguments& arguments) = 0;
    virtual IAsyncOperation* updateCollaborator(const CollaboratorChange& arguments) = 0;
    virtual IAsyncOperation* notifySyncComplete(const SyncCompleteArguments& arguments) = 0;
    virtual IAsyncOperation* requestBetaPrograms(const CallHeader& header) = 0;
    virtual BetaProgramList* makeBetaProgramList(IAsyncOperation* finished) = 0;

protected:
    ~IWebAccountService() = default;
};

class Server : public Implements<Object, IWebAccountService> {
    DECLARE_CLASS(Server, Object)
public:
    /** The process-wide instance, made on first use from the settings and put on the kernel's clean-up
        list. */
    static Server& instance();
    /** The instance when one exists, without making one. */
    static Server* current();

    Server();
    Server(const Server& other);
    ~Server() override;
    Object* clone() const override { return new Server(*this); }
    tresult queryInterface(const UID& iid, void** out) override;

    /** The token holder's "access_token" (when given), then "language". */
    void addCommonParameters(Request& request, const CallHeader* holder) const;
    /** A started operation for a GET of the complete URL; a failed one when nothing could be sent. */
    IAsyncOperation* sendGet(const Url& url);
    IAsyncOperation* sendPost(const Request& request, const CallHeader* holder);

    // IWebAccountService
    void getContentDownloadUrl(Url& url, const ContentArguments& arguments) override;
    IAsyncOperation* getContentVersion(const ContentArguments& arguments) override;
    IAsyncOperation* downloadContent(const ContentArguments& arguments) override;
    IAsyncOperation* getToken(const String& userName, const String& password,
                              const String& clientId) override;
    IAsyncOperation* getFirebaseToken(const TokenArguments& arguments) override;
    IAsyncOperation* getIceConfig(const IceConfigArguments& arguments) override;
    IAsyncOperation* getDeveloperToken(const DeveloperTokenArguments& arguments) override;
    IAsyncOperation* getSegmentToken(const String& clientId) override;
    IAsyncOperation* getCognitoConfig(const String& clientId) override;
    /** Starts a sign-in: the URL carries "client_id", "redirect_uri" and a new random "state"; the state
        and the redirect URL are kept until the sign-in is used or replaced. */
    tresult getAuthorizationUrl(Url& url, const String& clientId, const Url& redirect) override;
    /** Only the pending sign-in's redirect (same scheme, host, port and path, same "state"), once; anything
        else gives a failed operation and sends nothing. */
    IAsyncOperation* refreshTokenFromUrl(const String& clientId, const Url& url) override;
    IAsyncOperation* refreshToken(const String& clientId, const String& accountToken) override;
    tresult getTokenExpiration(std::int64_t& expiry, const String& accountToken) override;
    tresult getEmailFromToken(String& email, const String& accountToken) override;
    IAsyncOperation* getProfile(const TokenArguments& arguments) override;
    bool readProfile(UserProfile& profile, IUnknown* result) override;
    IAsyncOperation* setPreferences(const PreferencesArguments& arguments) override;

    IAsyncOperation* requestStorageStats(const StorageFolderRef& arguments) override;
    IAsyncOperation* requestStorageItems(const StorageFolderRef& arguments) override;
    StorageList* makeStorageList(IAsyncOperation* finished) override;
    IAsyncOperation* createFolder(const CreateFolderArguments& arguments) override;
    IAsyncOperation* createAsset(const UploadDescription& arguments) override;
    /** Only an "uploadUrl" of https with a host is a target. */
    bool getUploadTarget(Url& url, String& assetId, IUnknown* result) override;
    IAsyncOperation* updateUploadProgress(const UploadProgress& arguments) override;
    /** Titled "$APPCOMPANY Account"; the file's name, type and size complete the description. */
    FileTransfer* createUploadTransfer(const Url& localFile, const AssetDescription& description) override;
    void getDownloadUrl(Url& url, const StorageItemRef& arguments) override;
    IAsyncOperation* deleteStorageItem(const StorageItemRef& arguments) override;
    IAsyncOperation* updateAsset(const UpdateAssetArguments& arguments) override;

    IAsyncOperation* requestCollaborators(const WorkspaceRef& arguments) override;
    CollaboratorList* makeCollaboratorList(IAsyncOperation* finished) override;
    IAsyncOperation* inviteCollaborator(const InvitationArguments& arguments) override;
    IAsyncOperation* updateCollaborator(const CollaboratorChange& arguments) override;
    IAsyncOperation* notifySyncComplete(const SyncCompleteArguments& arguments) override;
    IAsyncOperation* requestBetaPrograms(const CallHeader& header) override;
    BetaProgramList* makeBetaProgramList(IAsyncOperation* finished) override;

    /** The refresh steps as one sequence: the configuration (only when app client id, domain or user
        pool id is empty), the refresh request, the final result. */
    IAsyncOperation* startTokenRefresh(const String& clientId, const String& refreshToken);
    bool hasPendingSignIn() const { return !pendingState.isEmpty(); }

    /** Seconds since 1970 for token expiries; tests replace it (null: the system clock). */
    static void setClockForTesting(std::int64_t (*seconds)());
    static std::int64_t nowInSeconds();

    /** Reads "WebService"/"baseURL" and "authorizationURL" (empty by default: calls then fail at once). */
    void configure();

    Url baseUrl{String(), IUrl::kFile};
    Url authorizationUrl{String(), IUrl::kFile};
    std::string language;
    String appClientId;
    String domain;
    std::string tokenType;
    std::int64_t tokenExpiration = 0;
    String authUrl;
    String serviceBaseUrl;
    String userPoolId;

    /** Runs the uploads of createUploadTransfer (made on first use: the network library's uploader). */
    ObjectRef<IUploadService> uploads;

private:
    String pendingState;
    Url pendingRedirect;

    /** Base URL descended into path; its query is the base URL's own parameters with the parameters added
        (none sends no query: a POST's URL is written without one). */
    Url endpointUrl(const String& path, const StringDictionary* parameters) const;
    IAsyncOperation* get(Request& request, const CallHeader* holder);
};

/** Whether a redirect may receive tokens: https with a host, or http to a literal loopback address. */
bool isAcceptableRedirect(const Url& url);
/** Whether the refresh token may go there: https with a host. */
bool isSecureEndpoint(const Url& url);

/** The account token from a token endpoint's reply to a refresh-token grant (its status and body): the tokens
    and expiry it gives, refreshToken kept when it names no new one, the kind sent as tokenType says. False
    for a status outside 2xx or a body that is no JSON object. */
bool readRefreshReply(AccountToken& token, std::int32_t status, IStream* body, const String& refreshToken,
                      const std::string& tokenType, std::int64_t now);

/** This build's own platform as the account service names it ("linux"). */
const char* accountPlatformId();

/** Lists Server and ServerResult in the class list (namespace "WebService"); once, main thread, later calls
    change nothing. The kernel's init hook "AccountClasses" (priority 100) runs it at start-up; answers
    true. */
bool registerAccountClasses();

} // namespace tz

// The storage, collaboration and beta endpoints of the account service and the conversion of their
// replies into lists.
#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/url/UrlEncoding.h"
#include "webservice/account/AccountToken.h"
#include "webservice/account/Server.h"
#include "webservice/client/ResultLists.h"

#include <string>

namespace tz {

namespace {

// For optional parameters: an empty value leaves the name out of the request altogether.
void addParameterIfSet(StringDictionary& parameters, const char* name, const String& value) {
    if (!value.isEmpty()) parameters.set(String(name), value);
}

// Sets the name even when the value is empty, so an id the caller forgot goes out as an empty text
// and is not noticed here.
void add(StringDictionary& parameters, const char* name, const String& value) {
    parameters.set(String(name), value);
}

// Plain digits without grouping or unit: 1536 becomes "1536".
String decimal(std::int64_t value) { return String::fromUTF8(std::to_string(value)); }

/** The list made from a finished operation's reply: one entry per object of a "response" list, or one
    from a "response" object; null otherwise. */
template <class List>
List* makeList(IAsyncOperation* finished) {
    if (!finished) return nullptr;
    // The pointers taken from this variant are borrowed and not released here; the list is filled
    // before the variant goes out of scope.
    Variant result;
    finished->getResult(result);
    ServerResult* reply = unknown_cast<ServerResult>(result.asUnknown());
    if (!reply) return nullptr;
    // An empty queue still gives a list, only without entries, so null means that there was no
    // usable reply and not that nothing was found. The new list belongs to the caller.
    if (AttributeQueue* queue = reply->getResponseList()) {
        auto* list = new List;
        list->addEntries(*queue);
        return list;
    }
    if (Attributes* object = reply->getResponseAttributes()) {
        auto* list = new List;
        list->addEntry(*object);
        return list;
    }
    return nullptr;
}

} // namespace

// Storage

IAsyncOperation* Server::requestStorageStats(const StorageFolderRef& arguments) {
    // Only the call header of the arguments is used; the folder's category and parent do not go
    // into this request.
    Request request(String("user/storage/stats"));
    return get(request, &arguments.header);
}

IAsyncOperation* Server::requestStorageItems(const StorageFolderRef& arguments) {
    Request request(String("user/storage"));
    add(request.getParameters(), "categoryId", arguments.categoryId);
    // Without a parent the parameter is missing and the request names just the category.
    addParameterIfSet(request.getParameters(), "parentId", arguments.parentId);
    return get(request, &arguments.header);
}

StorageList* Server::makeStorageList(IAsyncOperation* finished) { return makeList<StorageList>(finished); }

// Sent as a POST like the other create, update and delete calls here, while the request methods
// use get.
IAsyncOperation* Server::createFolder(const CreateFolderArguments& arguments) {
    Request request(String("user/storage/create_folder"));
    StringDictionary& parameters = request.getParameters();
    add(parameters, "categoryId", arguments.categoryId);
    addParameterIfSet(parameters, "parentId", arguments.parentId);
    add(parameters, "name", arguments.name);
    return sendPost(request, &arguments.header);
}

// First step of an upload: it announces the file but sends none of its bytes. getUploadTarget then
// reads the address for the bytes and the new asset's id from the reply.
IAsyncOperation* Server::createAsset(const UploadDescription& arguments) {
    Request request(String("user/storage/create_asset"));
    StringDictionary& parameters = request.getParameters();
    add(parameters, "fileName", arguments.fileName);
    add(parameters, "categoryId", arguments.categoryId);
    addParameterIfSet(parameters, "parentId", arguments.parentId);
    // One known half is enough to send both: a file with an extension but no MIME type goes out
    // with an empty mimeType. With neither known, both names are left out.
    if (!arguments.fileType.extension.isEmpty() || !arguments.fileType.mimeType.isEmpty()) {
        add(parameters, "extension", arguments.fileType.extension);
        add(parameters, "mimeType", arguments.fileType.mimeType);
    }
    // Sent even when it is 0, so the size has to be in the description before this call;
    // Server::createUploadTransfer hands it to the handler for that reason.
    add(parameters, "fileSize", decimal(arguments.fileSize));
    addParameterIfSet(parameters, "uploadType", arguments.uploadType);
    if (!arguments.metaInfoType.extension.isEmpty() || !arguments.metaInfoType.mimeType.isEmpty())
        add(parameters, "fileMetaInfoType", arguments.metaInfoType.mimeType);
    addParameterIfSet(parameters, "fileMetaInfo", arguments.fileMetaInfo);
    addParameterIfSet(parameters, "stemGroupingId", arguments.stemGroupingId);
    addParameterIfSet(parameters, "formatGroupingId", arguments.formatGroupingId);
    addParameterIfSet(parameters, "description", arguments.description);
    return sendPost(request, &arguments.header);
}

// Reads the reply to createAsset. When it returns false, url and assetId are untouched;
// StorageUploadHandler::assetCreated depends on this, since it ignores the return value and tests
// the url instead.
bool Server::getUploadTarget(Url& url, String& assetId, IUnknown* result) {
    ServerResult* reply = unknown_cast<ServerResult>(result);
    Attributes* payload = reply ? reply->getResponseAttributes() : nullptr;
    if (!payload) return false;
    Variant value;
    String target;
    // An uploadUrl that is absent or no string leaves target empty, which the endpoint test below
    // turns into false.
    if (payload->getAttribute(value, "uploadUrl") && value.isString()) target = value.asString();
    Url made(target, IUrl::kFile);
    // The file goes only to an https address with a host.
    if (!isSecureEndpoint(made)) return false;
    // The path goes into the request line as it stands: what the reply left unencoded is encoded here.
    const String path = UrlEncoding().encodePath(made.getPath());
    // An empty path is accepted only if the address had none. If encoding lost a real path, the
    // file would otherwise go to a different place on the same host.
    if (path.isEmpty() && !made.getPath().isEmpty()) return false; // no UTF-8 form
    made.setPath(path, IUrl::kFile);
    url = made;
    assetId = ResultItem::textOf(*payload, "assetId");
    return true;
}

// percentDone is a whole number, so 45 is sent as "45". The range is not checked here;
// StorageUploadHandler passes 0 to 100.
IAsyncOperation* Server::updateUploadProgress(const UploadProgress& arguments) {
    Request request(String("user/storage/update_progress"));
    StringDictionary& parameters = request.getParameters();
    add(parameters, "categoryId", arguments.categoryId);
    add(parameters, "assetId", arguments.assetId);
    add(parameters, "percentDone", decimal(arguments.percentDone));
    return sendPost(request, &arguments.header);
}

// Sends nothing and only builds the address. The access token becomes one of its parameters, so
// the finished url must be kept as confidential as the token itself, in logs for example.
void Server::getDownloadUrl(Url& url, const StorageItemRef& arguments) {
    StringDictionary parameters;
    add(parameters, "categoryId", arguments.categoryId);
    add(parameters, "assetId", arguments.itemId);
    add(parameters, account::kAccessToken, tokenToSend(arguments.header.accountToken));
    url = endpointUrl(String("user/storage/download"), &parameters);
}

// The item's id is named "id" here but "assetId" in getDownloadUrl, although both take it from
// itemId.
IAsyncOperation* Server::deleteStorageItem(const StorageItemRef& arguments) {
    Request request(String("user/storage/delete"));
    add(request.getParameters(), "categoryId", arguments.categoryId);
    add(request.getParameters(), "id", arguments.itemId);
    return sendPost(request, &arguments.header);
}

// An empty parentId or name is left out, so a caller fills in just what should change. It follows
// that a name cannot be set to an empty text this way.
IAsyncOperation* Server::updateAsset(const UpdateAssetArguments& arguments) {
    Request request(String("user/storage/update_asset"));
    StringDictionary& parameters = request.getParameters();
    add(parameters, "categoryId", arguments.categoryId);
    addParameterIfSet(parameters, "parentId", arguments.parentId);
    add(parameters, "id", arguments.id);
    addParameterIfSet(parameters, "name", arguments.name);
    return sendPost(request, &arguments.header);
}

// Collaboration and betas

IAsyncOperation* Server::requestCollaborators(const WorkspaceRef& arguments) {
    // The collaboration endpoints spell compound names like workspace_id, the storage endpoints
    // like categoryId; a new parameter has to follow its own group.
    Request request(String("user/collaboration/collaborators"));
    add(request.getParameters(), "workspace_id", arguments.workspaceId);
    return get(request, &arguments.header);
}

CollaboratorList* Server::makeCollaboratorList(IAsyncOperation* finished) {
    return makeList<CollaboratorList>(finished);
}

IAsyncOperation* Server::inviteCollaborator(const InvitationArguments& arguments) {
    Request request(String("user/collaboration/invite_collaborator"));
    add(request.getParameters(), "workspace_id", arguments.workspaceId);
    add(request.getParameters(), "email", arguments.email);
    return sendPost(request, &arguments.header);
}

// Status and role can be changed separately: the empty one is not sent. With both empty the
// request carries the id alone.
IAsyncOperation* Server::updateCollaborator(const CollaboratorChange& arguments) {
    Request request(String("user/collaboration/update_collaborator"));
    add(request.getParameters(), "id", arguments.id);
    addParameterIfSet(request.getParameters(), "status", arguments.status);
    addParameterIfSet(request.getParameters(), "role", arguments.role);
    return sendPost(request, &arguments.header);
}

IAsyncOperation* Server::notifySyncComplete(const SyncCompleteArguments& arguments) {
    Request request(String("user/collaboration/notify_sync_complete"));
    add(request.getParameters(), "folder_id", arguments.folderId);
    // The flag is either "true" or absent; "false" is not sent.
    if (arguments.firstSync) add(request.getParameters(), "first_sync", String("true"));
    return sendPost(request, &arguments.header);
}

// Takes the bare call header, as there is nothing else to pass on.
IAsyncOperation* Server::requestBetaPrograms(const CallHeader& header) {
    Request request(String("user/betas"));
    return get(request, &header);
}

BetaProgramList* Server::makeBetaProgramList(IAsyncOperation* finished) {
    return makeList<BetaProgramList>(finished);
}

} // namespace tz

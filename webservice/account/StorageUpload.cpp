/*
 * Uploads a local file to the account's storage in steps: create the asset, send the bytes to the
 * address from the reply, report progress and tell the observer the outcome. StorageUploadHandler
 * runs the steps as a small state machine in which pending is the one service call in flight and
 * waiting says what its completion means. Completions arrive through a relay that can be cut off,
 * while messages of the byte transfer arrive through notify. After a successful transfer the
 * observer normally hears of it only once a last report of 100 percent has finished.
 * Server::createUploadTransfer puts handler and file transfer together.
 */
#include "webservice/account/StorageUpload.h"

#include "foundation/objects/async/AsyncOperation.h"
#include "foundation/objects/core/SimpleInterfaceObject.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/url/FileType.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/threads/MainThread.h"

#include <cmath>
#include <string_view>

namespace tz {

/** Hands a finished operation to its handler while the handler still wants it. */
class StorageUploadHandler::Relay : public SimpleInterfaceObject<IAsyncCompletionHandler> {
public:
    explicit Relay(StorageUploadHandler* owner) : owner(owner) {}
    void onCompletion(IAsyncOperation* operation) override {
        if (owner) owner->finished(operation);
    }
    // A plain pointer, because an operation may keep the relay longer than the handler lives. The
    // handler sets it to null when it is destroyed or gives up an operation, and a late completion
    // then ends here.
    StorageUploadHandler* owner;
};

namespace {

/** A message argument as a number; false when it is none. */
bool numberOf(IMessage& message, double& number) {
    // On false number keeps its value, so callers preset it.
    if (message.getArgCount() < 1) return false;
    const Variant& argument = message.getArg(0);
    if (!argument.isNumeric()) return false;
    number = argument.asDouble();
    return true;
}

} // namespace

StorageUploadHandler::StorageUploadHandler(IWebAccountService& service, IUploadService& uploads,
                                           UploadDescription description)
    : description(std::move(description)), service(service), uploads(uploads), relay(makeRef<Relay>(this)) {}

StorageUploadHandler::~StorageUploadHandler() {
    // Cut off first: cancelling may complete the operation, and that must not call into a handler
    // being destroyed.
    relay->owner = nullptr;
    if (pending && pending->getState() == IAsyncOperation::kStarted) pending->cancel();
    if (uploading) uploads.cancelUpload(this);
}

void StorageUploadHandler::beginUpload(IUnknown* observerObject, IStream* stream) {
    TZ_ASSERT_MAIN_THREAD();
    observer = nullptr;
    if (observerObject) {
        // Not counted: the transfer owns its observer and this handler.
        if (IObserver* face = tz::queryInterface<IObserver>(observerObject)) {
            observer = face;
            face->release();
        }
    }
    source = retainRef(stream);
    IAsyncOperation* operation = service.createAsset(description);
    // A call that could not be made becomes a failed operation, so the failure reaches the
    // observer by the usual way through finished.
    if (!operation) operation = AsyncOperation::createFailed();
    watch(operation, Waiting::kAsset);
}

void StorageUploadHandler::watch(IAsyncOperation* operation, Waiting what) {
    pending = adoptRef(operation);
    // Both fields must be set before the handler is attached, since finished may run inside that
    // call and reads them.
    waiting = what;
    operation->setCompletionHandler(relay.get()); // at once when it has finished already
}

void StorageUploadHandler::dropPending() {
    if (!pending) return;
    // Its completion is still being told: it goes once the signal queue has been served.
    if (Object* object = Object::castFrom(pending.get())) {
        object->retain();
        Kernel::instance().deferDestruction(object);
    }
    pending.reset();
    waiting = Waiting::kNothing;
}

void StorageUploadHandler::finished(IAsyncOperation* operation) {
    // A completion of an operation that has been replaced or dropped is ignored.
    if (operation != pending.get()) return;
    const Waiting what = waiting;
    // Keeps the operation usable below, after dropPending has given up the handler's own
    // reference. Dropping it first also leaves pending free for the next call.
    ObjectRef<IAsyncOperation> keep = retainRef(operation);
    dropPending();
    switch (what) {
    case Waiting::kAsset:
        assetCreated(operation);
        break;
    case Waiting::kFinalProgress:
        // The bytes have already arrived, so the outcome of this last report is not examined: the
        // observer gets 0 either way.
        tellObserver(upload::kUploadComplete, Variant(std::int32_t{0}));
        break;
    case Waiting::kProgress:
    case Waiting::kNothing:
        break;
    }
}

void StorageUploadHandler::assetCreated(IAsyncOperation* operation) {
    Url target;
    // A failed call or an unusable reply leaves target empty, so these cases meet in the one check
    // below.
    if (operation->getState() == IAsyncOperation::kCompleted) {
        Variant result;
        operation->getResult(result);
        ObjectRef<IServerResult> reply = adoptRef(tz::queryInterface<IServerResult>(result.asUnknown()));
        if (reply) service.getUploadTarget(target, assetId, result.asUnknown());
    }
    // getUploadTarget reads only https addresses with a host.
    if (!isSecureEndpoint(target) || !source) {
        source.reset();
        tellObserver(upload::kUploadComplete, Variant(static_cast<std::int32_t>(kResultFailed)));
        return;
    }
    const WebHeaderSet headers{{"Content-Type", "application/octet-stream"}};
    String targetText;
    target.getUrl(targetText, true);
    if (uploads.startUpload("PUT", targetText.toUTF8().c_str(), source.get(), headers, this) != kResultOk) {
        source.reset();
        tellObserver(upload::kUploadComplete, Variant(static_cast<std::int32_t>(kResultFailed)));
        return;
    }
    // From here on the upload service knows this handler as its observer, and the destructor or
    // resetUpload has to cancel the upload.
    uploading = true;
}

void StorageUploadHandler::sendProgress(std::int32_t percent, Waiting what) {
    UploadProgress progress;
    progress.header = description.header;
    progress.categoryId = description.categoryId;
    progress.assetId = assetId;
    progress.percentDone = percent;
    IAsyncOperation* operation = service.updateUploadProgress(progress);
    if (!operation) operation = AsyncOperation::createFailed();
    watch(operation, what);
}

void StorageUploadHandler::notify(ISubject* subject, IMessage& message) {
    const std::string_view id(message.getID().str());
    if (id == upload::kProgressNotify) {
        double fraction = 0;
        const bool known = numberOf(message, fraction);
        const std::int64_t now = ZorvGetSystemTicks();
        // Reports are dropped, not queued, while one is running or the interval has not passed.
        // The observer still gets each progress message.
        if (known && !pending && now - lastReportTicks >= upload::kReportInterval) {
            lastReportTicks = now;
            // Limits the fraction to 0 to 1 and cuts off decimals: 0.456 gives 45, 0.999 gives 99,
            // 1.2 gives 100. Since fmax prefers a number to NaN, NaN gives 0.
            const double percent = std::trunc(std::fmin(std::fmax(fraction, 0.0), 1.0) * 100.0);
            lastPercent = static_cast<std::int32_t>(percent);
            sendProgress(lastPercent, Waiting::kProgress);
        }
        if (observer) observer->notify(subject, message);
        return;
    }
    if (id == upload::kUploadComplete) {
        source.reset();
        uploading = false;
        double code = 0;
        // Our upload service always sends the code: a message without one is no success.
        const bool success = numberOf(message, code) && code == 0;
        // The observer is not told yet; finished does that after the final report. If 100 was
        // already reported, the message is passed on directly below.
        if (success && lastPercent < 100) {
            lastPercent = 100;
            if (pending) {
                relay->owner = nullptr; // a report still running is not waited for
                pending->cancel();
                // The cancelled operation may still hold the old relay, so the next one needs a
                // relay with an owner.
                relay = makeRef<Relay>(this);
                dropPending();
            }
            sendProgress(100, Waiting::kFinalProgress);
            return;
        }
        if (numberOf(message, code)) {
            if (observer) observer->notify(subject, message); // the code as the upload service sent it
            return;
        }
        tellObserver(upload::kUploadComplete, Variant(static_cast<std::int32_t>(kResultFailed)));
    }
}

void StorageUploadHandler::tellObserver(const char* id, const Variant& argument) {
    // Messages made here carry no subject, unlike those passed on from the upload service.
    if (!observer) return;
    Message message(id, argument);
    observer->notify(nullptr, message);
}

// Needed before the handler takes a second file: beginUpload does not clear these values, and a
// lastPercent still at 100 would suppress the final report. The description stays.
void StorageUploadHandler::resetUpload() {
    TZ_ASSERT_MAIN_THREAD();
    observer = nullptr;
    source.reset();
    lastPercent = 0;
    lastReportTicks = 0;
    assetId.clear();
    if (pending) {
        // Without an owner the relay swallows a completion caused by the cancel.
        relay->owner = nullptr;
        pending->cancel();
        pending.reset();
        relay = makeRef<Relay>(this);
        waiting = Waiting::kNothing;
    }
    if (uploading) {
        uploads.cancelUpload(this);
        uploading = false;
    }
}

FileTransfer* Server::createUploadTransfer(const Url& localFile, const AssetDescription& description) {
    TZ_ASSERT_MAIN_THREAD();
    static TranslatedString title(webapi::kStringTable, "$APPCOMPANY Account");
    UploadDescription complete;
    // Copies just the caller's part of the description; name, type and size come from the file
    // itself.
    static_cast<AssetDescription&>(complete) = description;
    localFile.getName(complete.fileName, true);
    const FileType& type = localFile.getFileType();
    complete.fileType = FileTypeTexts{type.getDescription(), type.getExtension(), type.getMimeType()};
    std::string path;
    if (!toFilePath(localFile, path)) path.clear();
    String target;
    baseUrl.getUrl(target, true);
    // Made at the first upload and shared by later ones.
    if (!uploads) uploads = makeRef<WebUploader>();
    auto handler = makeRef<StorageUploadHandler>(*this, *uploads, complete);
    // The base address stands in as the target, because the real one is known only after
    // createAsset has been answered.
    FileTransfer* transfer = ZorvCreateFileTransfer(target.toUTF8().c_str(), path.c_str(), handler.get());
    // The size is known once the transfer exists and must be set before beginUpload sends the
    // description.
    handler->setFileSize(transfer->getSize());
    transfer->setTitle(title.get().toUTF8());
    return transfer;
}

} // namespace tz

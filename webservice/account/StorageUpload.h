// The handler that connects a file upload to the storage service: it creates the asset, puts the file
// to the address the service names, reports progress at most every five seconds, and reports the end.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/storage/url/Url.h"
#include "platform/base/Async.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Stream.h"
#include "platform/net/Uploads.h"
#include "webservice/account/Server.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tz {

namespace upload {
inline constexpr std::int64_t kReportInterval = 5000; // ms between progress reports
} // namespace upload

class StorageUploadHandler : public Implements<Object, ITransferHandler> {
public:
    /** service and uploads are not counted: both outlive the handler. */
    StorageUploadHandler(IWebAccountService& service, IUploadService& uploads, UploadDescription description);
    ~StorageUploadHandler() override;

    void beginUpload(IUnknown* observer, IStream* source) override;
    void resetUpload() override;
    /** The upload service's "progressNotify" and "uploadComplete". */
    void notify(ISubject* subject, IMessage& message) override;

    const UploadDescription& getDescription() const { return description; }
    /** The file's size as its transfer reports it; set before the transfer starts. */
    void setFileSize(std::int64_t size) { description.fileSize = size; }
    const String& getAssetId() const { return assetId; }
    bool isUploading() const { return uploading; }
    bool hasPending() const { return pending.get() != nullptr; }

private:
    class Relay;
    enum class Waiting { kNothing, kAsset, kProgress, kFinalProgress };

    void watch(IAsyncOperation* operation, Waiting what);
    void finished(IAsyncOperation* operation);
    void assetCreated(IAsyncOperation* operation);
    void sendProgress(std::int32_t percent, Waiting what);
    void tellObserver(const char* id, const Variant& argument);
    void dropPending();

    UploadDescription description;
    IWebAccountService& service;
    IUploadService& uploads;
    IObserver* observer = nullptr; // the transfer's, not counted
    ObjectRef<IStream> source;
    ObjectRef<IAsyncOperation> pending;
    ObjectRef<Relay> relay;
    Waiting waiting = Waiting::kNothing;
    String assetId;
    bool uploading = false;
    std::int32_t lastPercent = 0;
    std::int64_t lastReportTicks = 0;
};

} // namespace tz

// The handler that connects a file upload to the storage service: it creates the asset, puts the file
// to the address the service names, reports progress at most every five seconds, and reports the end.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/storage/url/Url.h"
#include "platform/base/Async.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Stream.h"
#include "webservice/account/Server.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tz {

namespace upload {
inline constexpr const char* kProgressNotify = "progressNotify";
inline constexpr const char* kUploadComplete = "uploadComplete";
inline constexpr std::int64_t kReportInterval = 5000; // ms between progress reports
} // namespace upload

/** Runs uploads for handlers: a PUT of a stream with headers, reported to the observer as
    "progressNotify" (fraction done) and "uploadComplete" (result code). */
class IUploadService : public IUnknown {
public:
    static constexpr UID iid{0x5B0E3A71, 0x9C24, 0x4D6A, 0x8F, 0x13, 0x2A, 0x61, 0xD4, 0x7E, 0x90, 0xC5};
    using Headers = std::vector<std::pair<std::string, std::string>>;
    virtual tresult startUpload(const char* method, const Url& url, IStream* body, const Headers& headers,
                                IObserver* observer) = 0;
    /** Stops the upload this observer hears of. */
    virtual void cancelUpload(IObserver* observer) = 0;

protected:
    ~IUploadService() = default;
};

/** The face a transfer manager drives its handler through. */
class ITransferHandler : public IUnknown {
public:
    static constexpr UID iid{0x9D4A4231, 0x5D41, 0x4A73, 0x92, 0x22, 0xE9, 0x59, 0x84, 0xB0, 0xDE, 0x16};
    virtual void beginUpload(IUnknown* observer, IStream* source) = 0;
    virtual void resetUpload() = 0;

protected:
    ~ITransferHandler() = default;
};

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

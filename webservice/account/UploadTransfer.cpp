/*
 * Ties one local file to one upload run and republishes the run's messages to its own observers.
 * createUploadTransfer() builds the description from the asset and the file, then wires a handler
 * into a new transfer. start() clears the state and hands the opened stream to the handler, whose
 * messages come back through notify(), which records them before signalling them on. All of it
 * runs over one handler, so restart() resets that handler before starting again.
 */
#include "webservice/account/UploadTransfer.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/url/FileType.h"
#include "platform/system/MainThread.h"
#include "webservice/account/WebUploader.h"

#include <filesystem>
#include <string_view>

namespace tz {

UploadTransfer::UploadTransfer(const Url& source, std::int64_t size, ObjectRef<StorageUploadHandler> handler)
    : source(source), size(size), handler(std::move(handler)) {}

// The handler keeps its observer uncounted, so it has to forget this transfer before the transfer
// goes away.
UploadTransfer::~UploadTransfer() { handler->resetUpload(); }

bool UploadTransfer::start() {
    TZ_ASSERT_MAIN_THREAD();
    fraction = 0;
    done = false;
    resultCode = 0;
    ObjectRef<IStream> stream = adoptRef(openFileStream(source, 6)); // read
    if (!stream) return false;
    handler->beginUpload(asUnknown(), stream.get());
    return true;
}

void UploadTransfer::cancel() { handler->resetUpload(); }

bool UploadTransfer::restart() {
    handler->resetUpload();
    return start();
}

void UploadTransfer::notify(ISubject*, IMessage& message) {
    const std::string_view id(message.getID().str());
    if (id == upload::kProgressNotify && message.getArgCount() > 0 && message.getArg(0).isNumeric()) {
        fraction = message.getArg(0).asDouble();
    } else if (id == upload::kUploadComplete) {
        done = true;
        // An end without a numeric argument counts as failed. The fraction becomes 1 only for code
        // 0; a failed run keeps the last reported one.
        resultCode = message.getArgCount() > 0 && message.getArg(0).isNumeric()
                         ? message.getArg(0).asInt()
                         : static_cast<std::int32_t>(kResultFailed);
        if (resultCode == 0) fraction = 1;
    }
    signal(message);
}

UploadTransfer* Server::createUploadTransfer(const Url& localFile, const AssetDescription& description) {
    TZ_ASSERT_MAIN_THREAD();
    static TranslatedString title(webapi::kStringTable, "$APPCOMPANY Account");
    UploadDescription complete;
    // Copies only the asset part; the file's name, type and size are filled in below.
    static_cast<AssetDescription&>(complete) = description;
    localFile.getName(complete.fileName, true);
    const FileType& type = localFile.getFileType();
    complete.fileType = FileTypeTexts{type.getDescription(), type.getExtension(), type.getMimeType()};
    std::string path;
    std::error_code error;
    const std::uintmax_t bytes = toFilePath(localFile, path) ? std::filesystem::file_size(path, error) : 0;
    // On error file_size returns the largest uintmax_t, which the cast would turn into -1, so a
    // failed query gives 0.
    complete.fileSize = error ? 0 : static_cast<std::int64_t>(bytes);
    if (!uploads) uploads = makeRef<WebUploader>();
    auto handler = makeRef<StorageUploadHandler>(*this, *uploads, complete);
    auto* transfer = new UploadTransfer(localFile, complete.fileSize, std::move(handler));
    transfer->title = title.get();
    return transfer;
}

} // namespace tz

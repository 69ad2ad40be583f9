// A transfer of a local file to the storage service: the file, its title and size, and the handler that
// runs the upload; its observers hear "progressNotify" and "uploadComplete".
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/storage/url/Url.h"
#include "platform/base/ObjectRef.h"
#include "webservice/account/StorageUpload.h"

#include <cstdint>

namespace tz {

class UploadTransfer : public Object {
public:
    UploadTransfer(const Url& source, std::int64_t size, ObjectRef<StorageUploadHandler> handler);
    ~UploadTransfer() override;

    /** Opens the file and hands it to the handler; false when the file cannot be opened. */
    bool start();
    /** The handler forgets the run (its upload and storage request are cancelled). */
    void cancel();
    bool restart();

    /** The handler's news: kept and signalled to this transfer's observers. */
    void notify(ISubject* subject, IMessage& message) override;

    String title;
    const Url& getSource() const { return source; }
    std::int64_t getSize() const { return size; }
    StorageUploadHandler& getHandler() const { return *handler; }
    double getFraction() const { return fraction; }
    bool isDone() const { return done; }
    std::int32_t getResultCode() const { return resultCode; }

private:
    Url source;
    std::int64_t size;
    ObjectRef<StorageUploadHandler> handler;
    double fraction = 0;
    bool done = false;
    std::int32_t resultCode = 0;
};

} // namespace tz

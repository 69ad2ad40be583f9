// Fuzz target: install manifests and install histories. The input is read as each document; one that
// loads is saved, and what was saved must load again with every entry.
#include "foundation/objects/collections/ObjectArray.h"
#include "fuzz/FuzzSupport.h"
#include "platform/base/ObjectRef.h"
#include "webservice/install/History.h"
#include "webservice/install/InstallClasses.h"
#include "webservice/install/Manifest.h"

#include <cstdlib>

namespace {

using namespace tz;

std::int32_t countEntries(const Manifest& manifest) {
    return manifest.getIncludes().count() + manifest.getPackages().count() + manifest.getMedia().count() +
           manifest.getFiles().count() + manifest.getActions().count();
}
std::int32_t countEntries(const History& history) { return history.getEntries().count(); }

template <class Document>
void readAndWriteBack(const std::uint8_t* data, std::size_t size) {
    ObjectRef<Document> document = makeRef<Document>();
    const ObjectRef<fuzz::BytesStream> input = makeRef<fuzz::BytesStream>(data, size);
    if (!document->loadFromStream(*input)) return;
    const ObjectRef<fuzz::BytesStream> saved = makeRef<fuzz::BytesStream>();
    if (!document->saveToStream(*saved)) std::abort(); // a document that was read can be written
    saved->seek(0, IStream::kSeekSet);
    ObjectRef<Document> again = makeRef<Document>();
    if (!again->loadFromStream(*saved)) std::abort(); // and what was written can be read
    if (countEntries(*again) != countEntries(*document)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tz::fuzz::silenceDebugOutput();
    static const bool registered = (tz::registerInstallClasses(), true);
    (void)registered;
    readAndWriteBack<tz::Manifest>(data, size);
    readAndWriteBack<tz::History>(data, size);
    return 0;
}

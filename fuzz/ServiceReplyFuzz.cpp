// Fuzz target: replies of the first-generation account service. The input is read as a plain reply and,
// encrypted with a fixed key, as an encrypted one; a reply that reads is asked for every result.
#include "foundation/objects/text/StringList.h"
#include "fuzz/FuzzSupport.h"
#include "platform/base/ObjectRef.h"
#include "platform/security/CryptoService.h"
#include "webservice/client/ServiceClient.h"
#include "webservice/client/WebClient.h"

namespace {

using namespace tz;

void askEverything(ObjectRef<ServiceResponse> response) {
    if (!response) return;
    auto request = makeRef<AsyncServiceRequest>();
    request->status = 200;
    request->setResponse(std::move(response));
    String text;
    request->getResultCode(text);
    request->getResultText(text);
    request->getValue(text, nullptr);
    auto fields = makeRef<StringDictionary>();
    (void)request->getFields(*fields);
    ObjectRef<IStream> stream = adoptRef(request->getStream());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tz::fuzz::silenceDebugOutput();
    static const bool registered = (tz::registerWebClientClasses(), true);
    (void)registered;
    const ObjectRef<fuzz::BytesStream> input = makeRef<fuzz::BytesStream>(data, size);
    askEverything(ServiceResponse::read(*input, nullptr));

    static const char key[] = "0123456789abcdef";
    static const char vector[] = "fedcba9876543210";
    auto cipher = makeRef<Cipher>();
    cipher->getSecretKey().setData(key, 16);
    cipher->getInitialVector().setData(vector, 16);
    input->seek(0, IStream::kSeekSet);
    const ObjectRef<fuzz::BytesStream> encrypted = makeRef<fuzz::BytesStream>();
    if (ZorvGetCryptoService().encrypt(*encrypted, *input, key, 16, vector, 16, 0, 0) == kResultOk)
        askEverything(ServiceResponse::read(*encrypted, cipher.get()));
    return 0;
}

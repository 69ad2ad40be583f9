// Fuzz target: JSON replies of the second-generation account service, read into a response whose
// getters, token check and result list are all asked.
#include "foundation/objects/core/Variant.h"
#include "fuzz/FuzzSupport.h"
#include "platform/base/ObjectRef.h"
#include "webservice/client/Requests.h"
#include "webservice/client/ResultLists.h"
#include "webservice/client/WebClient.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tz;
    fuzz::silenceDebugOutput();
    static const bool registered = (registerWebClientClasses(), true);
    (void)registered;
    const ObjectRef<fuzz::BytesStream> input = makeRef<fuzz::BytesStream>(data, size);
    auto response = makeRef<Response>();
    if (!response->load(input.get())) return 0;
    String text;
    response->getResultCode(text);
    response->getResultText(text);
    Variant value;
    response->getResponse(value);
    response->getAction(value);
    (void)response->getResponseAttributes();
    (void)response->isTokenInvalid();
    if (AttributeQueue* list = response->getResponseList()) {
        auto results = makeRef<ResultList>();
        results->addEntries(*list);
        ObjectRef<Object> copy = adoptRef(results->clone());
    }
    return 0;
}

// Fuzz target: replies of the account service's REST endpoints as the endpoints read them, and account
// tokens. The input is read as one reply: every getter of its result is asked, and the storage, collaborator
// and beta lists, the upload target and the profile are made from it as from a finished call. The same bytes
// are then read as an account token (composite or bare), as the token's expiry and e-mail are asked of it.
#include "foundation/objects/async/AsyncOperation.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/text/StringList.h"
#include "fuzz/FuzzSupport.h"
#include "platform/base/ObjectRef.h"
#include "platform/net/Uploads.h"
#include "webservice/account/AccountToken.h"
#include "webservice/account/Server.h"
#include "webservice/client/ResultLists.h"
#include "webservice/client/WebClient.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace tz;

template <class List>
void walkList(List* made) {
    const ObjectRef<List> list = adoptRef(made);
    if (!list) return;
    for (std::int32_t i = 0; i < list->count(); ++i)
        (void)list->at(i);
    const ObjectRef<Object> copy = adoptRef(list->clone());
}

void askResult(ServerResult& result) {
    String text;
    result.getResultCode(text);
    result.getResultText(text);
    result.getValue(text, "uploadUrl");
    Url url;
    result.getAction(url, text);
    StringDictionary fields;
    result.getFields(fields);
    const ObjectRef<IStream> stream = adoptRef(result.getStream());
    (void)result.getResponseList();
    (void)result.getResponseAttributes();
    (void)result.isTokenInvalid();
    const ObjectRef<Object> copy = adoptRef(result.clone());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::silenceDebugOutput();
    static const bool registered = (registerWebClientClasses(), registerAccountClasses(), true);
    (void)registered;
    const ObjectRef<Server> server = makeRef<Server>();

    const ObjectRef<fuzz::BytesStream> input = makeRef<fuzz::BytesStream>(data, size);
    const ObjectRef<ServerResult> result = makeRef<ServerResult>();
    result->status = 200;
    result->reply.load(input.get());
    askResult(*result);
    Variant value;
    value.setObjectShared(result.get());
    const ObjectRef<IAsyncOperation> finished =
        adoptRef<IAsyncOperation>(AsyncOperation::createCompleted(value));
    walkList(server->makeStorageList(finished.get()));
    walkList(server->makeCollaboratorList(finished.get()));
    walkList(server->makeBetaProgramList(finished.get()));
    Url target;
    String assetId;
    server->getUploadTarget(target, assetId, result->asUnknown());
    UserProfile profile;
    server->readProfile(profile, result->asUnknown());

    const String text = String::fromUTF8(std::string(reinterpret_cast<const char*>(data), size));
    AccountToken token;
    if (token.parse(text)) {
        AccountToken again;
        again.parse(token.compose());
    }
    (void)tokenToSend(text);
    std::int64_t expiry = 0;
    server->getTokenExpiration(expiry, text);
    String email;
    server->getEmailFromToken(email, text);
    return 0;
}

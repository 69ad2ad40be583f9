// Fuzz target: the token endpoint's reply to a refresh-token grant, as the refresh reads it. The first byte
// picks the status (an even byte 200, an odd one 401) and which token kind is sent; the rest is the body. A
// reply that is read gives a token that must come out of its composite text the same.
#include "fuzz/FuzzSupport.h"
#include "platform/base/ObjectRef.h"
#include "webservice/account/AccountToken.h"
#include "webservice/account/Server.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tz;
    fuzz::silenceDebugOutput();
    if (size == 0) return 0;
    const std::int32_t status = (data[0] & 1) ? 401 : 200;
    const char* kind = (data[0] & 2) ? account::kIdToken : account::kAccessToken;
    const ObjectRef<fuzz::BytesStream> body = makeRef<fuzz::BytesStream>(data + 1, size - 1);
    AccountToken token;
    if (!readRefreshReply(token, status, body.get(), String("RT-kept"), kind, 1700000000)) return 0;
    AccountToken again;
    if (!again.parse(token.compose()) || again.idToken != token.idToken ||
        again.refreshToken != token.refreshToken || again.accessToken != token.accessToken ||
        again.expiry != token.expiry)
        std::abort();
    return 0;
}

// Fuzz target: percent-encoded texts, paths and parameter lists, decoded in both modes and several text
// encodings, then encoded again; a decoded UTF-8 text must survive encoding and decoding unchanged.
#include "foundation/objects/core/String.h"
#include "foundation/storage/url/UrlEncoding.h"
#include "fuzz/FuzzSupport.h"
#include "platform/base/ObjectRef.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tz;
    tz::fuzz::silenceDebugOutput();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const String text = String::fromUTF8(bytes);
    ObjectRef<IStringDictionary> parameters;
    parameters.adopt(ZorvCreateStringDictionary());

    for (std::int32_t mode : {UrlEncoding::kUrlMode, UrlEncoding::kFormMode})
        for (TextEncoding encoding : {kEncodingUTF8, kEncodingASCII, kEncodingShiftJIS, kEncodingUTF16LE}) {
            const UrlEncoding coding(mode, encoding);
            coding.decodeBytes(bytes.c_str());
            const String decoded = coding.decode(text);
            coding.decodePath(text);
            coding.decodeParameters(*parameters, text);
            const String query = coding.encodeParameters(*parameters);
            coding.decodeParameters(*parameters, query);
            coding.encodeBytes(bytes.c_str());
            const String encoded = coding.encode(decoded);
            if (encoding == kEncodingUTF8 && !coding.decode(encoded).equals(decoded)) std::abort();
        }
    return 0;
}

// Fuzz target: the header lines of HTTP replies as the transfer thread takes them. The input is cut into
// lines, each handed over with its line end as libcurl does; the headers kept must stay within their limit,
// with lower-case names and values without leading blanks.
#include "fuzz/FuzzSupport.h"
#include "platform/net/TransferEngine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tz;
    fuzz::silenceDebugOutput();
    std::map<std::string, std::string> headers;
    for (std::string& line : fuzz::splitLines(data, size)) {
        line += "\r\n";
        net::readHeaderLine(line, headers);
    }
    if (headers.size() > net::kMaxResponseHeaders) std::abort();
    for (const auto& [name, value] : headers) {
        for (char c : name)
            if (c >= 'A' && c <= 'Z') std::abort();
        if (!value.empty() && (value.front() == ' ' || value.front() == '\t')) std::abort();
    }
    return 0;
}

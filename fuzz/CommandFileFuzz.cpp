// Fuzz target: command files. The input is the document; one that reads is written again and must read
// back to the same content.
#include "fuzz/FuzzSupport.h"
#include "platform/gui/commands/CommandFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool sameContent(const tz::CommandFileContent& a, const tz::CommandFileContent& b) {
    if (a.schemeName != b.schemeName || a.entries.size() != b.entries.size()) return false;
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        const tz::CommandFileEntry& x = a.entries[i];
        const tz::CommandFileEntry& y = b.entries[i];
        if (x.category != y.category || x.name != y.name || x.keys != y.keys) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tz;
    fuzz::silenceDebugOutput();
    const std::string document(reinterpret_cast<const char*>(data), size);
    CommandFileContent content;
    if (!readCommandFile(document, content)) return 0;
    std::string written;
    if (!writeCommandFile(content, written)) std::abort();
    CommandFileContent again;
    if (!readCommandFile(written, again) || !sameContent(content, again)) std::abort();
    return 0;
}

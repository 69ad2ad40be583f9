// Fuzz target: language packs and their string tables. The first byte picks the reader (even: a string
// table document, whose keys are then translated; odd: a whole pack as a zip archive), the rest is the
// input.
#include "fuzz/FuzzSupport.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/locale/LanguagePack.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tz;
    fuzz::silenceDebugOutput();
    if (size == 0) return 0;
    if (data[0] % 2 == 0) {
        const ObjectRef<fuzz::BytesStream> stream = makeRef<fuzz::BytesStream>(data + 1, size - 1);
        const StringVariables variables{{"APPNAME", "Fuzz"}, {"X", "$APPNAME"}};
        const ObjectRef<IStringTable> table = adoptRef(ZorvReadStringTable(stream, "de", variables));
        if (!table) return 0;
        // Every piece of the input between quotes as a key, in and outside a scope.
        const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
        std::string out;
        for (std::size_t open = text.find('"'); open != std::string::npos;) {
            const std::size_t close = text.find('"', open + 1);
            if (close == std::string::npos) break;
            const std::string key = text.substr(open + 1, close - open - 1);
            (void)table->translate(nullptr, key, out);
            (void)table->translate("Application", key, out);
            open = text.find('"', close + 1);
        }
        return 0;
    }
    static const fuzz::ScratchFolder scratch;
    if (scratch.path.empty()) return 0;
    scratch.empty();
    const std::string name = "Fuzz.languagepack";
    if (!scratch.write(name, data + 1, size - 1)) return 0;
    const ObjectRef<ILanguagePack> pack = adoptRef(ZorvOpenLanguagePack((scratch.path + "/" + name).c_str()));
    if (!pack) return 0;
    (void)pack->getLanguage();
    (void)pack->getTitle();
    std::vector<unsigned char> icon;
    (void)pack->readIcon(icon);
    return 0;
}

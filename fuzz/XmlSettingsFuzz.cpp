// Fuzz target: user settings files. The input becomes the settings file of a scratch configuration home
// and is restored; settings that restore are saved again, and what was saved must restore.
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "fuzz/FuzzSupport.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/packages/SystemFolders.h"

#include <cstdlib>
#include <string>

namespace {

using namespace tz;

constexpr const char* kApplication = "FuzzApp";
constexpr const char* kName = "FuzzSettings";

/** The scratch folder as the configuration home of the application "FuzzApp". */
const fuzz::ScratchFolder& configurationHome() {
    static const fuzz::ScratchFolder home;
    static const bool configured = [] {
        ::setenv("XDG_CONFIG_HOME", home.path.c_str(), 1);
        ZorvSetApplicationFolderName(kApplication);
        return true;
    }();
    (void)configured;
    return home;
}

ObjectRef<XmlSettings> makeSettings() {
    ObjectRef<XmlSettings> settings;
    settings = makeRef<XmlSettings>(String(kName));
    return settings;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tz::fuzz::silenceDebugOutput();
    const tz::fuzz::ScratchFolder& home = configurationHome();
    if (home.path.empty()) return 0;
    home.empty();
    if (!home.write(std::string(kApplication) + "/" + kName + ".settings", data, size)) return 0;

    ObjectRef<XmlSettings> settings = makeSettings();
    if (!settings->restore()) return 0;
    for (Object* item : settings->getSections().getItems()) {
        auto* section = static_cast<Settings::Section*>(item);
        settings->getAttributes(section->getPath()).countAttributes();
    }
    settings->getAttributes(String("fuzz")).setAttribute("saved", Variant(std::int32_t(1)));
    if (!settings->flush()) std::abort(); // settings that were read can be written
    ObjectRef<XmlSettings> again = makeSettings();
    if (!again->restore()) std::abort(); // and what was written can be read
    if (again->countSections() != settings->countSections()) std::abort();
    return 0;
}

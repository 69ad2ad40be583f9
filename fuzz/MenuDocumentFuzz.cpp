// Fuzz target: menu documents. The first byte picks the reading (bit 0: a menu bar document, else an
// extension of a menu; bit 1: the platform answers "linux" instead of the default), the rest is the
// document. What was read is written to a dictionary and read back into a new menu.
#include "fuzz/FuzzSupport.h"
#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/system/core/Resources.h"
#include "platform/text/Conditions.h"
#include "platform/text/Dictionaries.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace tz;

constexpr const char* kPath = "fuzz/menu.xml";
constexpr const char* kLocation = "resource:///fuzz/menu.xml";

/** Adds an item to every named menu, as the application's extensions do. */
class Extension final : public Counted<IMenuExtension> {
public:
    tresult extendMenu(IMenu* menu, const char* name) override {
        if (menu && name) menu->addCommandItem(name, "Fuzz", "Extended", nullptr);
        return kResultOk;
    }
};

void roundTrip(IMenu* menu) {
    if (!menu) return;
    const ObjectRef<ICStringDictionary> written = adoptRef(ZorvCreateCStringDictionary());
    if (!written || !menu->writeTo(*written)) return;
    const ObjectRef<IMenu> copy = adoptRef(ZorvCreateMenu());
    (void)copy->readFrom(*written);
    menu->updateItems();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::silenceDebugOutput();
    if (size == 0) return 0;
    // The document in a block of its own, so reading past it is caught.
    const std::vector<unsigned char> document(data + 1, data + size);
    const ResourceEntry entry{kPath, document.empty() ? nullptr : document.data(), document.size()};
    if (ZorvRegisterResources(&entry, 1) != 1) return 0;
    if (data[0] & 2) {
        ConditionAnswers answers;
        answers.platform = "linux";
        Conditions::setAnswers(answers);
    }
    IWindowManager& windows = ZorvGetWindowManager();
    windows.setTextVariable("APPNAME", "Fuzz");
    const ObjectRef<Extension> extension = makeRef<Extension>();
    if (data[0] & 1) {
        const ObjectRef<IMenuBar> bar = adoptRef(windows.createMenuBar());
        if (windows.loadMenuBar(bar, kLocation, extension, nullptr))
            for (std::int32_t i = 0; i < bar->countMenus(); ++i)
                roundTrip(bar->getMenu(i));
    } else {
        const ObjectRef<IMenu> menu = adoptRef(ZorvCreateMenu());
        menu->setMenuName("fuzz");
        menu->addCommandItem("Quit", "File", "Quit", nullptr);
        if (windows.extendMenu(menu, kLocation, extension, nullptr)) roundTrip(menu);
    }
    ZorvUnregisterResource(kPath);
    Conditions::resetAnswers();
    return 0;
}

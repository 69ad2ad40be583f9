// The parameter-menu provider and the class registrations of the command library.
#include "platform/gui/commands/ParameterMenu.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/CommandEditor.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

namespace {

// Holds one parameter object and the menu built for it. The other methods act on the current menu,
// which is the empty one from the constructor until setParameter succeeds.
class ParameterMenu final : public Counted<IParameterMenu> {
public:
    ParameterMenu() : menu(adoptRef(ZorvCreateMenu())) {}

    // Null is refused and keeps the previous parameter and menu. An object without
    // IParameterMenuSource still gives true and leaves an empty menu, because the old one is
    // replaced before the object is asked.
    bool setParameter(IUnknown* object) override TZ_REQUIRES(theMainThread) {
        if (!object) return false;
        parameter.assign(object);
        menu = adoptRef(ZorvCreateMenu());
        if (const ObjectRef<IParameterMenuSource> source =
                adoptRef(tz::queryInterface<IParameterMenuSource>(object)))
            source->buildParameterMenu(menu);
        return true;
    }

    // The pointer is borrowed: the next successful setParameter drops this object's reference to
    // the menu.
    IMenu* getMenu() const override TZ_REQUIRES(theMainThread) { return menu.get(); }

    bool writeMenu(ICStringDictionary& out) override TZ_REQUIRES(theMainThread) {
        // Items are brought up to date first, so that the dictionary gets their present state.
        menu->updateItems();
        return menu->writeTo(out);
    }

    bool readMenu(const ICStringDictionary& in) override TZ_REQUIRES(theMainThread) {
        return menu->readFrom(in);
    }

    bool runCommand(const char* category, const char* name) override TZ_REQUIRES(theMainThread) {
        // A command that is not in the menu gives false and runs nothing.
        IMenuItem* item = menu->findCommandItem(category, name);
        return item && menu->runItem(item);
    }

private:
    ObjectRef<IUnknown> parameter TZ_GUARDED_BY(theMainThread);
    ObjectRef<IMenu> menu TZ_GUARDED_BY(theMainThread);
};

template <class Face, class Make>
IPlugInManager::Factory factoryOf(Make make) {
    return [make] { return static_cast<IUnknown*>(static_cast<Face*>(make())); };
}

// The value itself is unused; initializing it is what runs the registration, so the plug-in
// manager must be usable during static initialization.
const bool registered = ZorvRegisterCommandClasses();

} // namespace

IParameterMenu* ZorvCreateParameterMenu() {
    TZ_ASSERT_MAIN_THREAD();
    return new ParameterMenu;
}

bool ZorvRegisterCommandClasses() {
    IPlugInManager& manager = ZorvGetPlugInManager();
    manager.registerFactory(kMenuClass, factoryOf<IMenu>(&ZorvCreateMenu));
    manager.registerFactory(kCommandEditorClass, factoryOf<ICommandEditor>(&ZorvCreateCommandEditor));
    manager.registerFactory(kParameterMenuClass, factoryOf<IParameterMenu>(&ZorvCreateParameterMenu));
    return true;
}

} // namespace tz

/*
 * Pairs a context menu object with a menu of its own and passes every item call on to that menu.
 * The two point at each other: the context menu retains the menu, while the menu keeps a plain
 * pointer back, set in the constructor and cleared in the destructor. Whoever fills the items can
 * work through either face.
 */
#include "platform/gui/commands/ContextMenu.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/Menu.h"
#include "platform/system/threads/MainThread.h"

namespace tz {
namespace {

class ContextMenu final : public Counted<IContextMenu> {
public:
    ContextMenu() : menu(adoptRef(ZorvCreateMenu())) {
        VariantData self;
        self.type = VariantData::kObject;
        // The receiver casts this pointer straight back to IUnknown, so it must be the IUnknown
        // address and not that of another base.
        self.object =
            reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(static_cast<IContextMenu*>(this)));
        menu->setMenuProperty(IMenu::kMenuContextProperty, self);
    }

    tresult queryInterface(const UID& iid, void** out) override TZ_REQUIRES(theMainThread) {
        if (out && iid == IMenu::iid) {
            // The menu is a separate object with its own count. The reference goes on the menu, so
            // it stays valid even after this context menu is released.
            menu->retain();
            *out = menu.get();
            return kResultOk;
        }
        return Counted<IContextMenu>::queryInterface(iid, out);
    }

    tresult addCommandItem(const char* title, const char* category, const char* name,
                           ICommandHandler* handler) override TZ_REQUIRES(theMainThread) {
        return menu->addCommandItem(title, category, name, handler) ? kResultOk : kResultFailed;
    }
    tresult addSeparator() override TZ_REQUIRES(theMainThread) {
        return menu->addSeparator() ? kResultOk : kResultFailed;
    }
    bool hasCommandItem(const char* category, const char* name) const override TZ_REQUIRES(theMainThread) {
        return menu->findCommandItem(category, name) != nullptr;
    }
    void setContextName(const char* name) override TZ_REQUIRES(theMainThread) { menu->setMenuName(name); }
    const char* getContextName() const override TZ_REQUIRES(theMainThread) { return menu->getMenuName(); }

private:
    ~ContextMenu() override {
        // The menu may outlive us in a caller's hands: it must not lead back here.
        menu->setMenuProperty(IMenu::kMenuContextProperty, VariantData());
    }

    ObjectRef<IMenu> menu TZ_GUARDED_BY(theMainThread);
};

} // namespace

IContextMenu* ZorvCreateContextMenu() {
    TZ_ASSERT_MAIN_THREAD();
    return new ContextMenu;
}

} // namespace tz

// The window manager: named windows, their states, and menus read from menu documents.
#include "platform/gui/commands/WindowManager.h"

#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/CommandsInternal.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/View.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"
#include "platform/text/Conditions.h"
#include "platform/text/TextString.h"
#include "platform/text/Utf.h"
#include "platform/text/Xml.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace tz {

namespace {

// The list holds names and values in turn and ends at a null name, hence the step of two. A null
// list or an absent name gives null, and the first match wins.
const char* findWindowAttribute(const char* const* attributes, const char* name) {
    for (const char* const* a = attributes; a && a[0]; a += 2)
        if (std::strcmp(a[0], name) == 0) return a[1];
    return nullptr;
}

// "left,top,right,bottom" within sane bounds.
bool readRect(const char* text, Rect& out) {
    if (!text) return false;
    // std::from_chars takes no leading blank or plus sign, so "10, 20,410,320" is refused while
    // "10,20,410,320" reads as left 10, top 20, right 410, bottom 320.
    std::int32_t values[4] = {};
    const char* p = text;
    const char* end = text + std::strlen(text);
    for (int i = 0; i < 4; ++i) {
        const auto [next, error] = std::from_chars(p, end, values[i]);
        // The bound keeps the differences behind width and height small: at most 2000000, far from
        // overflowing 32 bits.
        if (error != std::errc() || values[i] < -1000000 || values[i] > 1000000) return false;
        p = next;
        if (i < 3) {
            // The end is tested before the character is read, so a text that stops after fewer
            // than four numbers is refused here.
            if (p == end || *p != ',') return false;
            ++p;
        }
    }
    // Anything after the fourth number refuses the whole text, as in "0,0,10,10x".
    if (p != end) return false;
    const Rect rect(values[0], values[1], values[2], values[3]);
    if (rect.isEmpty() || rect.width() > 100000 || rect.height() > 100000) return false;
    // out is written only here, so a refused text leaves the caller's rectangle as it was.
    out = rect;
    return true;
}

/** A view's text property in UTF-8 (empty when it has none). */
std::string viewText(const IView& view, std::int32_t property) {
    VariantData value;
    if (!view.getProperty(value, property) || value.kind() != VariantData::kString) return {};
    std::string text;
    // The characters are converted into text before the release below, after which the string may
    // be gone.
    if (value.string)
        text = textcodec::toValidUtf8(std::u16string_view(value.string->getCharacters(),
                                                          static_cast<std::size_t>(value.string->length())));
    if (value.isOwned() && value.string) value.string->release(); // the property's copy
    return text;
}

// The string is held by a local reference that ends with this function. When it cannot be created,
// the property is left unchanged.
void setViewText(IView& view, std::int32_t property, const std::string& text) {
    const auto string = adoptRef(
        ZorvCreateStringFromCString(kEncodingUTF8, text.c_str(), static_cast<std::int32_t>(text.size())));
    if (!string) return;
    VariantData value;
    value.type = VariantData::kString;
    value.string = string.get();
    view.setProperty(property, value);
}

// Writes the form readRect reads back, so a stored place survives the round trip: left 10, top 20,
// right 410, bottom 320 becomes "10,20,410,320".
std::string rectText(const Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Reads a menu document into staged menus; the caller moves them over once the whole document passed.
class MenuReader final : public Uncounted<IXmlContentHandler, IXmlUtf8ContentHandler> {
public:
    // Either root or bar is given, and the other is null: loadMenuBar passes a bar, extendMenu a
    // menu. rootName is kept as a pointer and must outlive the reader; the callers pass literals.
    MenuReader(const char* rootName, IMenu* root, IMenuBar* bar,
               std::function<std::string(const char*)> titleOf)
        : rootName(rootName), root(root), bar(bar), titleOf(std::move(titleOf)) {}

    // Stays false for a document in which no root element was taken, which read() then refuses.
    bool rootSeen = false;
    const char* refused = nullptr; // why the document is refused, once it is

    // Each element that does not stop the parse leaves one entry in taken, which its end removes.
    // That entry records what was decided at the start, so the end closes the right menu level
    // even if a condition has changed in between.
    tresult startElementUtf8(const char* name, const char* const* attributes) override {
        if (!rootSeen && conditions.isExcluded()) {
            // What follows a left-out root would be read as if it were the root's own content.
            refused = "its root is left out by a condition";
            return kResultFailed;
        }
        if (conditions.isExcluded() || skipDepth > 0) {
            taken.push_back(false);
            // Depth is counted only while an element is being stepped over. A skipped item with
            // one child goes 1, 2 at the child's start, 1 at the child's end and 0 at its own end.
            // An element left out by a condition needs no count, as its content is tested by
            // itself.
            if (skipDepth > 0) ++skipDepth;
            return kResultOk;
        }
        // Entered as taken first; skip() turns this same entry back to false for an element that
        // opens no menu level.
        taken.push_back(true);
        if (!rootSeen) {
            rootSeen = true;
            if (std::strcmp(name, rootName) != 0) {
                refused = "not a menu document";
                return kResultFailed;
            }
            menus.push_back(root); // null for a menu bar document
            return kResultOk;
        }
        // Null means directly inside a menu bar's root, since that root was pushed as null. Only a
        // Menu can stand there.
        IMenu* current = menus.empty() ? nullptr : menus.back();
        if (std::strcmp(name, "Menu") == 0) {
            const ObjectRef<IMenu> menu = adoptRef(ZorvCreateMenu());
            menu->setMenuName(findWindowAttribute(attributes, "name"));
            menu->setMenuTitle(titleOf(findWindowAttribute(attributes, "title")).c_str());
            // The menu joins its parent before its own content is read. The parent then keeps it
            // alive, so the plain pointer pushed on menus stays valid after the local reference
            // ends.
            bool added = current ? current->addSubMenu(menu) != nullptr : bar->addMenu(menu);
            if (!added) {
                commands::warn("menu document: menu \"%s\" is too deep or past the limit and is skipped",
                               menu->getMenuName());
                // A menu that was not added is stepped over with its whole content; otherwise its
                // items would land in the parent menu.
                return skip();
            }
            menus.push_back(menu);
            return kResultOk;
        }
        // Items and separators need an open menu. Directly under a menu bar's root they fall
        // through to the warning about unknown elements.
        if (current && std::strcmp(name, "MenuItem") == 0) {
            const char* category = findWindowAttribute(attributes, "category");
            const char* command = findWindowAttribute(attributes, "name");
            // Category and name together identify the command, so an empty one counts as missing.
            // The title may be absent; titleOf then works on an empty text.
            if (!category || !*category || !command || !*command) {
                commands::warn("menu document: an item without category or name is skipped");
                return skip();
            }
            IMenuItem* item = current->addCommandItem(
                titleOf(findWindowAttribute(attributes, "title")).c_str(), category, command, nullptr);
            if (!item) commands::warn("menu document: items past %d are skipped", IMenu::kMaxItems);
            return skip(); // nothing inside an item
        }
        if (current && std::strcmp(name, "Separator") == 0) {
            current->addSeparator();
            return skip();
        }
        commands::warn("menu document: unknown element \"%s\" is skipped", name);
        return skip();
    }

    // Undoes what the start of the same element did. While stepping over, only the depth goes
    // down; otherwise a level is closed only if this element opened one, which includes the root's
    // own entry.
    tresult endElementUtf8(const char*) override {
        const bool wasTaken = !taken.empty() && taken.back();
        if (!taken.empty()) taken.pop_back();
        if (skipDepth > 0) {
            --skipDepth;
            return kResultOk;
        }
        if (wasTaken && !menus.empty()) menus.pop_back();
        return kResultOk;
    }

    // Conditions arrive as processing instructions between the elements. Evaluating them here
    // changes what conditions.isExcluded() answers for the elements that follow.
    tresult processingInstruction(const IString* target, const IString* data) override {
        const std::string t = commands::utf8Of(target);
        if (Conditions::isConditionTarget(t.c_str()))
            conditions.evaluate(t.c_str(), commands::utf8Of(data).c_str());
        return kResultOk;
    }

    // Elements are handled by the UTF-8 pair above, so these do nothing, and text between elements
    // is ignored.
    tresult startElement(const IString*, const IStringDictionary*) override { return kResultOk; }
    tresult endElement(const IString*) override { return kResultOk; }
    tresult characterData(const char16_t*, std::int32_t, bool) override { return kResultOk; }
    tresult startDocument() override { return kResultOk; }
    tresult endDocument() override { return kResultOk; }

private:
    // The element just started is stepped over with its content. Its own end comes through
    // endElementUtf8 with skipDepth 1.
    tresult skip() {
        // Call it only after startElementUtf8 has pushed the element's entry on taken: back() must
        // exist and belong to this element.
        skipDepth = 1;
        taken.back() = false;
        return kResultOk;
    }

    const char* rootName;
    // Null for a menu bar document, whose top-level menus go to bar instead.
    IMenu* root;
    IMenuBar* bar;
    std::function<std::string(const char*)> titleOf;
    Conditions conditions;
    std::vector<IMenu*> menus; // the open menus, innermost last (kept alive by their parents)
    std::vector<bool> taken;   // per open element: whether it opened a menu level
    // How many open elements are being stepped over, counted from the skipped one inwards; 0 while
    // content is read normally.
    std::int32_t skipDepth = 0;
};

// Offers a menu to the extension before its submenus. A menu without a name is not offered itself,
// but its submenus are still visited.
void extendNamedMenus(IMenu* menu, IMenuExtension* extension) {
    if (!menu || !extension) return;
    if (*menu->getMenuName()) extension->extendMenu(menu, menu->getMenuName());
    // The count is asked for again on each pass, after the extension has run, so submenus the
    // extension has just added to this menu are visited too.
    for (std::int32_t i = 0; i < menu->countItems(); ++i)
        if (IMenu* sub = menu->getItem(i)->getSubMenu()) extendNamedMenus(sub, extension);
}

// Keeps one Window record per registered name. A record with a view is open, shown or hidden;
// without one it is closed but remembers its place. The GUI can close a window without telling
// this class, so the changing methods look records up through the find that lets go of dead views,
// while const methods, which cannot change a record, check isLive where it matters.
class WindowManager final : public IWindowManager {
public:
    // States restored before this call only waited in storedVisible and are opened here.
    // Afterwards restoreWindowStates opens them itself, because started is set.
    bool startup(std::int32_t) override TZ_REQUIRES(theMainThread) {
        started = true;
        openStoredVisible();
        return true;
    }

    // The theme is consulted when a window is made, so windows already open keep their content. A
    // null theme makes make() fall back to the theme manager's current one.
    void setTheme(ITheme* windowTheme) override TZ_REQUIRES(theMainThread) { theme.assign(windowTheme); }

    bool registerWindow(const WindowDescription& description, IUnknown* controller) override
        TZ_REQUIRES(theMainThread) {
        if (description.name.empty()) return false;
        // A closed window may be registered again: its record takes the new description and
        // controller and keeps its position in the list and its own title. An open one is refused,
        // as its view was built from the old description.
        Window* window = find(description.name.c_str());
        if (window && window->view) return false;
        if (!window) {
            windows.push_back(std::make_unique<Window>());
            window = windows.back().get();
        }
        window->description = description;
        window->controller.assign(controller);
        // A rectangle starting at 0,0 counts as a size only: 0,0,400,300 will be centred, while
        // 50,40,450,340 is a wish for that place.
        window->placed = description.size.topLeft() != Point(0, 0);
        // A stored place wins over the one in the program's description and counts as a real place
        // even if it starts at 0,0.
        if (const auto stored = storedSizes.find(description.name); stored != storedSizes.end()) {
            window->description.size = stored->second;
            window->placed = true;
        }
        window->maximized = storedMaximized.count(description.name) > 0;
        return true;
    }

    bool unregisterWindow(const char* name) override TZ_REQUIRES(theMainThread) {
        const auto it = std::find_if(windows.begin(), windows.end(), [&](const std::unique_ptr<Window>& w) {
            return w->description.name == text(name);
        });
        if (it == windows.end()) return false;
        // Closing comes first because it writes the window's last place and maximized state into
        // the record, from which they are stored below.
        close(**it);
        // Its place is kept for when it is registered again, and for the stored states.
        if ((*it)->placed) storedSizes[(*it)->description.name] = (*it)->description.size;
        // Both cases are needed: a window once restored as maximized and since made normal must
        // not keep its old entry.
        if ((*it)->maximized)
            storedMaximized.insert((*it)->description.name);
        else
            storedMaximized.erase((*it)->description.name);
        windows.erase(it);
        return true;
    }

    bool isRegistered(const char* name) const override TZ_REQUIRES(theMainThread) {
        return find(name) != nullptr;
    }
    std::int32_t countWindows() const override TZ_REQUIRES(theMainThread) {
        return static_cast<std::int32_t>(windows.size());
    }
    // The pointer reaches into the record's own string, so it does not outlive the registration.
    // An index out of range gives null.
    const char* getWindowName(std::int32_t index) const override TZ_REQUIRES(theMainThread) {
        if (index < 0 || index >= countWindows()) return nullptr;
        return windows[static_cast<std::size_t>(index)]->description.name.c_str();
    }

    // A hidden window still has its view and is only shown again, with its content as it was. Only
    // a closed one is built anew.
    bool openWindow(const char* name) override TZ_REQUIRES(theMainThread) {
        Window* window = find(name);
        if (!window) return false;
        if (!window->view && !make(*window)) return false;
        setShown(*window, true);
        return true;
    }

    bool showWindow(const char* name, bool activate) override TZ_REQUIRES(theMainThread) {
        if (!openWindow(name)) return false;
        // In front, where a window of the program hid it.
        if (activate) ZorvGetGUI().raiseWindow(find(name)->view);
        return true;
    }

    // Hiding keeps the view and content for the next opening, whereas closeWindow gives them up.
    // Answers false for a window that is not open.
    bool hideWindow(const char* name) override TZ_REQUIRES(theMainThread) {
        Window* window = find(name);
        if (!window || !window->view) return false;
        setShown(*window, false);
        return true;
    }

    bool closeWindow(const char* name) override TZ_REQUIRES(theMainThread) {
        Window* window = find(name);
        if (!window || !window->view) return false;
        close(*window);
        // close() itself does not signal, because unregisterWindow and reset use it too; the
        // signal for an explicit close is sent here.
        subject.signalChanged();
        return true;
    }

    // Puts one window in the place of another. The replacement is opened before the old one is
    // hidden, so if it cannot be made the old one stays on the screen.
    bool replaceWindow(const char* oldName, const char* newName) override TZ_REQUIRES(theMainThread) {
        Window* old = find(oldName);
        Window* replacement = find(newName);
        if (!old || !replacement || old == replacement) return false;
        // The place is read when the replacement is made, so a replacement that is already open
        // stays where it is. One not yet open lands exactly on the old window if that lies whole
        // on its screen, because openingPlace allows covering in that case.
        if (old->view) {
            replacement->description.size = currentRect(*old);
            replacement->placed = true;
        }
        if (!openWindow(newName)) return false;
        if (old->view) setShown(*old, false);
        return true;
    }

    // A window closed by the GUI may still have its view in the record here, so having a view is
    // not enough to count as open.
    bool isWindowOpen(const char* name) const override TZ_REQUIRES(theMainThread) {
        const Window* window = find(name);
        return window && isLive(*window);
    }
    bool isWindowShown(const char* name) const override TZ_REQUIRES(theMainThread) {
        const Window* window = find(name);
        return window && window->shown && isLive(*window);
    }
    // The pointer carries no reference of its own; the record holds the view only until the window
    // is closed.
    IView* getWindowView(const char* name) const override TZ_REQUIRES(theMainThread) {
        const Window* window = find(name);
        return window && isLive(*window) ? window->view.get() : nullptr;
    }
    IUnknown* getWindowController(const char* name) const override TZ_REQUIRES(theMainThread) {
        const Window* window = find(name);
        return window ? window->controller.get() : nullptr;
    }
    bool setWindowTitle(const char* name, const char* title) override TZ_REQUIRES(theMainThread) {
        Window* window = find(name);
        if (!window) return false;
        window->title = text(title);
        // The content's title already has its variables replaced by make(), so it can be joined
        // again with a new own title. For a closed window the title simply waits in the record for
        // make().
        if (window->view && window->content)
            setViewText(*window->view, kViewTitle,
                        windowTitle(*window, viewText(*window->content, kViewTitle)));
        return true;
    }
    bool getWindowSize(const char* name, Rect& size) const override TZ_REQUIRES(theMainThread) {
        const Window* window = find(name);
        if (!window) return false;
        size = currentRect(*window);
        return true;
    }
    // The rectangle is recorded for the next opening and also applied at once to an open window.
    // While open it is taken as given; a closed window has it fitted to a screen by openingPlace
    // later.
    bool setWindowSize(const char* name, const Rect& size) override TZ_REQUIRES(theMainThread) {
        Window* window = find(name);
        if (!window || size.isEmpty()) return false;
        window->description.size = size;
        window->placed = true;
        if (window->view) window->view->setSize(size, kSizeAnnounce); // an open window moves there
        // The content lies in its parent's coordinates, so it starts at 0,0 and takes only the
        // width and height.
        if (window->content) window->content->setSize(Rect(0, 0, size.width(), size.height()), kSizeAnnounce);
        return true;
    }
    ISubject* getSubject() override { return &subject; }

    // Writes three entries per registered window. One named "Main" gives "Main.visible",
    // "Main.size" and "Main.maximized", the keys restoreWindowStates takes apart again.
    void storeWindowStates(ICStringDictionary& states) const override TZ_REQUIRES(theMainThread) {
        for (const auto& window : windows) {
            const std::string& name = window->description.name;
            bool maximized = window->maximized;
            // placeNow also overwrites maximized with the window's present state. For a maximized
            // window the rectangle is the normal one, so a later restore to normal size still has
            // a place to go.
            const Rect size = isLive(*window) ? placeNow(*window, maximized) : currentRect(*window);
            states.setEntry((name + ".visible").c_str(), window->view && window->shown ? "1" : "0");
            states.setEntry((name + ".size").c_str(), rectText(size).c_str());
            states.setEntry((name + ".maximized").c_str(), maximized ? "1" : "0");
        }
        // Places of windows not known now (unregistered, or restored for later) stay stored.
        for (const auto& [name, size] : storedSizes)
            if (!find(name.c_str())) {
                states.setEntry((name + ".size").c_str(), rectText(size).c_str());
                states.setEntry((name + ".maximized").c_str(), storedMaximized.count(name) ? "1" : "0");
            }
    }

    void restoreWindowStates(const ICStringDictionary& states) override TZ_REQUIRES(theMainThread) {
        // The list of windows to show is replaced by each restore, while sizes and maximized marks
        // are merged name by name.
        storedVisible.clear();
        for (std::int32_t i = 0; i < states.countEntries(); ++i) {
            const std::string key = text(states.getKeyAt(i));
            const char* value = states.getValueAt(i);
            // The last dot divides the key, so names may contain dots: "a.b.size" is the field
            // "size" of window "a.b". A dot at the very start would leave an empty name and is
            // refused.
            const std::size_t dot = key.find_last_of('.');
            if (dot == std::string::npos || dot == 0) {
                commands::warn("window state \"%s\" is not understood and is skipped", key.c_str());
                continue;
            }
            const std::string name = key.substr(0, dot);
            const std::string field = key.substr(dot + 1);
            if (field == "size") {
                Rect size;
                if (!readRect(value, size)) {
                    commands::warn("window state \"%s\" has no usable rectangle and is skipped", key.c_str());
                    continue;
                }
                storedSizes[name] = size;
                // Only a closed window takes the restored place now. An open one is not moved,
                // though the place is still kept in storedSizes.
                if (Window* window = find(name.c_str()); window && !window->view) {
                    window->description.size = size;
                    window->placed = true;
                }
            } else if (field == "visible") {
                // A value other than "1" only keeps the name off the list; it does not hide a
                // window that is open.
                if (text(value) == "1") storedVisible.push_back(name);
            } else if (field == "maximized") {
                const bool maximized = text(value) == "1";
                if (maximized)
                    storedMaximized.insert(name);
                else
                    storedMaximized.erase(name);
                if (Window* window = find(name.c_str()); window && !window->view)
                    window->maximized = maximized;
            } else {
                commands::warn("window state \"%s\" is not understood and is skipped", key.c_str());
            }
        }
        // Opening waits until all entries are read, so a window's size and maximized state are
        // known whatever order the entries come in. Before startup the names are left for it to
        // open.
        if (started) openStoredVisible();
    }

    IMenuBar* createMenuBar() override { return ZorvCreateMenuBar(); }

    // The document is read into a bar of its own first, so a refused one leaves the given bar
    // unchanged.
    bool loadMenuBar(IMenuBar* bar, const char* location, IMenuExtension* extension,
                     IUnknown* stringTable) override {
        if (!bar) return false;
        const ObjectRef<IMenuBar> staged = adoptRef(ZorvCreateMenuBar());
        if (!read(location, "MenuBar", nullptr, staged, stringTable)) return false;
        // The menus join the bar in one loop and are extended in a second, so the extension first
        // runs when the document's menus have all been offered to the bar.
        for (std::int32_t i = 0; i < staged->countMenus(); ++i)
            bar->addMenu(staged->getMenu(i));
        for (std::int32_t i = 0; i < staged->countMenus(); ++i)
            extendNamedMenus(staged->getMenu(i), extension);
        return true;
    }

    // Reads into a separate menu, then moves its items to the end of the given one. A refused
    // document changes nothing.
    bool extendMenu(IMenu* menu, const char* location, IMenuExtension* extension,
                    IUnknown* stringTable) override {
        if (!menu) return false;
        const ObjectRef<IMenu> staged = adoptRef(ZorvCreateMenu());
        if (!read(location, "Menu", staged, nullptr, stringTable)) return false;
        std::vector<IMenu*> added;
        // The front item is taken until none is left, which keeps the document's order. Each path
        // through the body must remove that item, or the loop would not end.
        while (staged->countItems() > 0) {
            IMenuItem* item = staged->getItem(0);
            // The extra reference keeps the submenu alive between leaving the staged menu and
            // joining the target.
            const ObjectRef<IMenu> sub = retainRef(item->getSubMenu());
            if (sub) {
                staged->removeItem(0);
                if (menu->addSubMenu(sub)) added.push_back(sub);
                continue;
            }
            // Separators and commands are created anew from the old item's values, so the old item
            // may be removed only afterwards.
            if (item->getKind() == IMenuItem::kSeparator)
                menu->addSeparator();
            else
                menu->addCommandItem(item->getTitle(), item->getCategory(), item->getName(),
                                     item->getHandler());
            staged->removeItem(0);
        }
        // Only submenus that came from this document are offered to the extension, once the items
        // have been moved; the target menu itself and its earlier submenus are not.
        for (IMenu* sub : added)
            extendNamedMenus(sub, extension);
        return true;
    }

    // The name is given without the "$". An empty value removes the variable, after which "$NAME"
    // stays in texts as written. Titles already built are not changed.
    void setTextVariable(const char* name, const char* value) override TZ_REQUIRES(theMainThread) {
        if (!name || !*name) return;
        if (!value || !*value)
            variables.erase(name);
        else
            variables[name] = value;
    }

    // Windows are closed before their records go. With started false again, restored states wait
    // for the next startup.
    void reset() override TZ_REQUIRES(theMainThread) {
        for (auto& window : windows)
            close(*window);
        windows.clear();
        storedSizes.clear();
        storedMaximized.clear();
        storedVisible.clear();
        variables.clear();
        theme.reset();
        started = false;
    }

private:
    // view and content are set together at the end of make() and dropped together on closing. A
    // view with shown false is a hidden window.
    struct Window {
        // Its size changes after registration: it also remembers the place where the window opens
        // next.
        WindowDescription description;
        ObjectRef<IUnknown> controller;
        ObjectRef<IView> view;    // the GUI window while open
        ObjectRef<IView> content; // made from the form
        bool shown = false;
        bool placed = false;    // its rectangle is a place on the screen (restored, set, or shown before)
        bool maximized = false; // it was as it closed: it opens so again
        std::string title;      // its own, before its form's
    };

    static constexpr std::int32_t kCascade = 32; // points a new window moves from one at its place

    /** Where the window is: an open window's own rectangle (the user may have moved it). */
    static Rect currentRect(const Window& window) {
        if (window.view && !window.view->getSize().isEmpty()) return window.view->getSize();
        return window.description.size;
    }

    /** The usable area of the screen that shows most of the rectangle (the first screen when none
        does); empty without a screen. */
    static Rect screenAreaOf(const Rect& rect) {
        GUIBackend& backend = ZorvGetGUI().getBackend();
        Rect area;
        // Starting below zero lets the first usable screen win even with no overlap, which is how
        // an empty rectangle yields the first screen. On equal overlaps the earlier screen stays.
        std::int64_t best = -1;
        for (std::int32_t i = 0, count = backend.countScreens(); i < count; ++i) {
            ScreenInfo screen;
            if (!backend.getScreen(i, screen) || screen.usableArea().isEmpty()) continue;
            // intersect changes the rectangle it is called on, so it works on a copy.
            Rect shared = rect;
            const std::int64_t overlap =
                shared.intersect(screen.usableArea())
                    ? static_cast<std::int64_t>(shared.width()) * static_cast<std::int64_t>(shared.height())
                    : 0;
            if (overlap > best) {
                best = overlap;
                area = screen.usableArea();
            }
        }
        return area;
    }

    /** A place for a window of that size on the area: centred, and moved down and right while an open
        window is centred there already, so that it does not hide that one. */
    Rect placeOf(const Rect& size, const Rect& area) const TZ_REQUIRES(theMainThread) {
        if (area.isEmpty()) return size;
        // An 800 by 600 window on an area of 0,0,1920,1080 goes to 560,240. For a window larger
        // than the area the max keeps the offset at 0, so it starts at the area's edge.
        Rect place = Rect::fromSize(area.left + std::max(0, (area.width() - size.width()) / 2),
                                    area.top + std::max(0, (area.height() - size.height()) / 2), size.width(),
                                    size.height());
        const auto centreOf = [](const Rect& r) {
            return Point(r.left + r.width() / 2, r.top + r.height() / 2);
        };
        // A place is taken when an open window's centre lies less than 16 points away on both
        // axes. Hidden windows count too, as they still have a view; the window being placed has
        // none yet.
        const auto taken = [&]() TZ_REQUIRES(theMainThread) {
            const Point centre = centreOf(place);
            return std::any_of(windows.begin(), windows.end(), [&](const std::unique_ptr<Window>& other) {
                if (!other->view) return false;
                const Point at = centreOf(other->view->getSize());
                return std::abs(at.x - centre.x) < kCascade / 2 && std::abs(at.y - centre.y) < kCascade / 2;
            });
        };
        // With open windows centred at the first two places, the 800 by 600 example moves twice by
        // 32, to 624,304. After 16 steps the place reached is used even if it is taken.
        for (int step = 0; step < 16 && taken(); ++step) {
            const Rect next = place.offsetBy(kCascade, kCascade);
            if (!area.contains(next)) break; // a cascade that would leave the screen stops
            place = next;
        }
        return place;
    }

    /** Where a window opens, whole on a screen: a window without a place where placeOf puts it on the
        first screen; one with a place there, when the place lies whole on the screen that shows most of
        it. A place partly off that screen (left so by its user, or kept on a larger screen) moves onto it
        by the least move, near where it was. One on no screen, or one that moved so would cover a window
        open already whole, is given as to a new window on that screen: places apart on a larger screen
        met in its far corner, one hiding the other. A window larger than the screen is made smaller. */
    Rect openingPlace(const Window& window) const TZ_REQUIRES(theMainThread) {
        const Rect& size = window.description.size;
        // An empty rectangle stands for a window without a place and selects the first usable
        // screen.
        const Rect area = screenAreaOf(window.placed ? size : Rect());
        if (area.isEmpty()) return size;
        // The size is cut to the area first, so the upper limit of each clamp is never below the
        // lower one, as std::clamp demands. On an area from 0 to 1920, an 800 wide place at left
        // 1500 moves to 1120.
        const auto onScreen = [&area](const Rect& place) {
            const std::int32_t width = std::min(place.width(), area.width());
            const std::int32_t height = std::min(place.height(), area.height());
            return Rect::fromSize(std::clamp(place.left, area.left, area.right - width),
                                  std::clamp(place.top, area.top, area.bottom - height), width, height);
        };
        if (window.placed && size.intersects(area)) {
            const Rect moved = onScreen(size);
            const bool coversAnother =
                std::any_of(windows.begin(), windows.end(), [&](const std::unique_ptr<Window>& other) {
                    return other.get() != &window && other->view && moved.contains(other->view->getSize());
                });
            // A place already whole on the screen is kept even where it covers another window;
            // only a place that had to move is given up for that reason.
            if (area.contains(size) || !coversAnother) return moved;
        }
        return onScreen(placeOf(size, area));
    }

    /** The window's title: its form's, else the program's; the window's own title before it. */
    std::string windowTitle(const Window& window, const std::string& formTitle) const
        TZ_REQUIRES(theMainThread) {
        // With an own title "Draft" and a form title "Editor" the result is "Draft - Editor".
        // Without a form title the value of APPNAME takes its part, and with neither the own title
        // stands alone.
        std::string title = formTitle;
        if (const auto program = variables.find("APPNAME"); title.empty() && program != variables.end())
            title = program->second;
        if (window.title.empty()) return title;
        return title.empty() ? window.title : window.title + " - " + title;
    }

    // A null name becomes an empty one, which find never matches because registerWindow refuses
    // empty names.
    static std::string text(const char* s) { return s ? std::string(s) : std::string(); }

    // Looking a window up can change it: a view the GUI has closed is dropped and the change
    // signalled before the record is returned. Callers may therefore take a non-null view as open.
    Window* find(const char* name) TZ_REQUIRES(theMainThread) {
        for (auto& window : windows)
            if (window->description.name == text(name)) {
                forgetIfClosedByGUI(*window);
                return window.get();
            }
        return nullptr;
    }
    // Cannot drop a dead view, so callers that need to know whether the window is open combine it
    // with isLive.
    const Window* find(const char* name) const TZ_REQUIRES(theMainThread) {
        for (const auto& window : windows)
            if (window->description.name == text(name)) return window.get();
        return nullptr;
    }

    /** Whether the GUI still has the window's view: a window the user closes is closed by the GUI alone,
        and counts as closed here too. */
    static bool isLive(const Window& window) {
        if (!window.view) return false;
        // The view is compared by address with the GUI's windows. The record's reference keeps the
        // object alive, so no other window can have taken over that address.
        const IGUI& gui = ZorvGetGUI();
        for (std::int32_t i = 0, count = gui.countWindows(); i < count; ++i)
            if (gui.getWindow(i) == window.view.get()) return true;
        return false;
    }

    /** Where the open window is, and whether maximized; a maximized one answers its place before, where
        it goes when its user restores it. */
    static Rect placeNow(const Window& window, bool& maximized) {
        const IGUI& gui = ZorvGetGUI();
        maximized = gui.isWindowMaximized(window.view);
        const Rect normal = gui.getWindowNormalRect(window.view);
        return maximized && !normal.isEmpty() ? normal : currentRect(window);
    }
    // Records both the place and, through the reference passed on, the maximized state. The view
    // must still be in the record.
    static void keepPlace(Window& window) { window.description.size = placeNow(window, window.maximized); }

    /** Lets go of a view the GUI closed, so that the window opens anew. */
    void forgetIfClosedByGUI(Window& window) TZ_REQUIRES(theMainThread) {
        if (!window.view || isLive(window)) return;
        // It opens again where the user left it, maximized if it was.
        keepPlace(window);
        window.view.reset();
        window.content.reset();
        window.shown = false;
        // Signalled last, when the record already shows the window as closed.
        subject.signalChanged();
    }

    // Builds the content first, then the GUI window around it, and fills in the record only when
    // both are joined. A failure on the way thus leaves the window without a view, and a later
    // openWindow tries again.
    bool make(Window& window) TZ_REQUIRES(theMainThread) {
        ITheme* source = theme ? theme.get() : ZorvGetThemeManager().getCurrentTheme();
        ObjectRef<IView> content;
        if (source)
            content = adoptRef(source->createView(window.description.form.c_str(), window.controller));
        if (!content) {
            commands::warn("window \"%s\": no form \"%s\" to make it from", window.description.name.c_str(),
                           window.description.form.c_str());
            return false;
        }
        window.description.size = openingPlace(window);
        // From now on the window has a place, so a later opening returns to it instead of centring
        // the window again.
        window.placed = true;
        const Rect size = window.description.size;
        ObjectRef<IView> view = adoptRef(ZorvGetGUI().createWindow(size, 1.0f));
        if (!view) return false;
        if (window.maximized) ZorvGetGUI().setWindowMaximized(view, true);
        // The form fills the window and follows its size; a window smaller than the form's minimum
        // scrolls the form rather than cutting it.
        VariantData fill;
        fill.type = VariantData::kInt;
        fill.intValue = kAttachAll;
        Point minimum;
        Point maximum;
        content->getSizeLimits(minimum, maximum);
        // What the content is added to: the window itself, or the scroll view when the form has a
        // minimum size and a scroll view could be made and added.
        ObjectRef<IView> holder = view;
        if (minimum.x > 0 || minimum.y > 0) {
            void* made = nullptr;
            if (ZorvGetPlugInManager().createInstance(kScrollViewClass, IView::iid, &made) == kResultOk) {
                auto scroller = adoptRef(static_cast<IView*>(made));
                scroller->setSize(Rect(0, 0, size.width(), size.height()), 0);
                scroller->setProperty(kViewSizing, fill);
                // Bars show that the form scrolls, and a press on one scrolls it.
                VariantData bars;
                bars.type = VariantData::kInt;
                bars.intValue = kScrollViewShowsBars;
                scroller->setProperty(kViewStyle, bars);
                if (view->addChild(scroller.get())) holder = scroller;
            }
        }
        content->setProperty(kViewSizing, fill);
        content->setSize(Rect(0, 0, size.width(), size.height()), kSizeAnnounce);
        // The form's title, with the variables replaced as in menu titles, is the content's.
        const std::string formTitle = withVariables(viewText(*content, kViewTitle));
        // Written back to the content so that setWindowTitle later reads the title with its
        // variables already replaced.
        if (!formTitle.empty()) setViewText(*content, kViewTitle, formTitle);
        if (const std::string title = windowTitle(window, formTitle); !title.empty())
            setViewText(*view, kViewTitle, title);
        // The window paints its form's back where the form does not reach.
        VariantData style;
        if (content->getProperty(style, kViewVisualStyle) && style.kind() == VariantData::kObject)
            view->setProperty(kViewVisualStyle, style);
        if (style.isOwned() && style.object)
            reinterpret_cast<IUnknown*>(style.object)->release(); // its count
        // The GUI window already exists at this point and must be closed explicitly; dropping the
        // local reference alone would not take it off the GUI's list.
        if (!holder->addChild(content)) {
            ZorvGetGUI().closeWindow(view);
            return false;
        }
        window.view = std::move(view);
        window.content = std::move(content);
        return true;
    }

    // Visibility is passed to the view on each call, but listeners hear only of a real change, so
    // opening a shown window again sends no signal.
    void setShown(Window& window, bool state) TZ_REQUIRES(theMainThread) {
        if (!window.view) return;
        window.view->setVisible(state);
        if (window.shown != state) {
            window.shown = state;
            subject.signalChanged();
        }
    }

    void close(Window& window) {
        if (!window.view) return;
        keepPlace(window); // it opens again where it was
        // The view leaves the record before the GUI closes it, so the window already counts as
        // closed during that call, while the local reference keeps the view alive until it
        // returns.
        const ObjectRef<IView> view = std::move(window.view);
        window.content.reset();
        window.shown = false;
        ZorvGetGUI().closeWindow(view);
    }

    void openStoredVisible() TZ_REQUIRES(theMainThread) {
        // Works on a copy, so the loop is not disturbed if opening a window leads to another
        // restore that rewrites storedVisible. Names not registered are passed over.
        const std::vector<std::string> names = storedVisible;
        for (const std::string& name : names)
            if (find(name.c_str())) openWindow(name.c_str());
    }

    // Translation comes before the variables, so a translated text can itself contain "$NAME" at
    // the place its language needs.
    std::string titleOf(IUnknown* stringTable, const char* title) const TZ_REQUIRES(theMainThread) {
        return withVariables(ZorvTranslateText(stringTable, "Menu", title ? title : ""));
    }

    /** text with each "$NAME" of a known variable replaced; others stay as written. */
    std::string withVariables(const std::string& text) const TZ_REQUIRES(theMainThread) {
        // With APPNAME set to "Demo", "About $APPNAME" becomes "About Demo". The longest run of
        // letters, digits and underscores is the name, so "$APPNAMEs" looks up "APPNAMEs" and
        // stays as written if that is unknown. Inserted values are not searched again.
        std::string out;
        for (std::size_t i = 0; i < text.size();) {
            if (text[i] == '$') {
                std::size_t end = i + 1;
                while (end < text.size() &&
                       (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
                    ++end;
                const auto found = variables.find(text.substr(i + 1, end - i - 1));
                if (end > i + 1 && found != variables.end()) {
                    out += found->second;
                    i = end;
                    continue;
                }
            }
            out += text[i++];
        }
        return out;
    }

    // Parses a menu document into menu or bar. On false the target may be partly filled, so
    // callers pass a staged one and discard it.
    bool read(const char* location, const char* rootName, IMenu* menu, IMenuBar* bar, IUnknown* stringTable) {
        std::string bytes;
        if (!commands::readLocation(location, bytes, kMaxMenuDocumentBytes)) {
            // A missing document is no fault: programs need not ship one.
            if (commands::locationExists(location))
                commands::warn("menu document \"%s\" cannot be read", location);
            return false;
        }
        // read() declares no thread requirement of its own, so the callback asserts the main
        // thread before calling titleOf, which requires it.
        MenuReader reader(rootName, menu, bar, [&](const char* title) {
            TZ_ASSERT_MAIN_THREAD();
            return titleOf(stringTable, title);
        });
        const ObjectRef<IXmlParser> parser = adoptRef(ZorvCreateXmlParser());
        if (!parser) return false;
        parser->setHandler(&reader);
        parser->setLimits(kMaxMenuDocumentDepth, kMaxMenuDocumentBytes);
        const ObjectRef<IStream> stream = makeRef<commands::ByteStream>(std::move(bytes));
        const tresult result = parser->parse(stream);
        // The reader lives on this function's stack, so the parser must not keep pointing to it.
        parser->setHandler(nullptr);
        // The reader's own reason is reported first: it stops the parse by returning a failure,
        // and the parser's message would not tell why.
        if (result != kResultOk || !reader.rootSeen || reader.refused) {
            commands::warn("menu document \"%s\" refused: %s", location,
                           reader.refused     ? reader.refused
                           : !reader.rootSeen ? "not a menu document"
                                              : commands::utf8Of(parser->getErrorMessage()).c_str());
            return false;
        }
        return true;
    }

    // Held by pointer so that a record's address stays the same while the list grows; find hands
    // out such addresses.
    std::vector<std::unique_ptr<Window>> windows TZ_GUARDED_BY(theMainThread);
    // Places by window name. An entry outlives the window's registration and is used when the name
    // is registered again.
    std::map<std::string, Rect> storedSizes TZ_GUARDED_BY(theMainThread);
    std::set<std::string> storedMaximized TZ_GUARDED_BY(theMainThread); // of windows not known now
    std::vector<std::string> storedVisible TZ_GUARDED_BY(theMainThread);
    std::map<std::string, std::string> variables TZ_GUARDED_BY(theMainThread);
    commands::SignalSubject subject TZ_GUARDED_BY(theMainThread);
    ObjectRef<ITheme> theme TZ_GUARDED_BY(theMainThread);
    bool started TZ_GUARDED_BY(theMainThread) = false;
};

} // namespace

// Created on the first call, which like later ones must come on the main thread.
IWindowManager& ZorvGetWindowManager() {
    TZ_ASSERT_MAIN_THREAD();
    static WindowManager* manager = new WindowManager; // never destroyed: owners may unregister at exit
    return *manager;
}

} // namespace tz

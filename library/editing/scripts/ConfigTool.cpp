/*
 * Lets script objects act as edit tools. Start-up registers a stub factory for each of the seven
 * tool interfaces; a stub turns a C++ call into a script property read or method call and converts
 * the answer back. ConfigTool reads a configuration once while it is constructed, copying texts
 * and modes and building nested tools for mode handlers. Afterwards pointer moves ask the
 * configuration for the action under the pointer, and that stored action supplies cursor, flags,
 * tooltip and the handler for a press. Touch gestures are turned into presses and take the same
 * path.
 */
#include "library/editing/scripts/ConfigTool.h"

#include "foundation/objects/collections/Container.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/ScriptStub.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/app/FrameworkServices.h"
#include "framework/controls/core/BoxedGeometry.h"
#include "library/editing/model/ScriptValues.h"
#include "library/editing/view/EditHandler.h"
#include "library/editing/view/EditView.h"
#include "platform/base/Counted.h"
#include "platform/gui/services/Help.h"
#include "platform/gui/views/View.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/uibase/Menus.h"

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tz {

DEFINE_CLASS_ABSTRACT(ConfigTool, EditTool, "ConfigTool");

namespace {

// ---- Stubs ----------------------------------------------------------------------------------------------

/** A new value holding the object's scripting face (borrowed for the call), or empty. */
Variant objectValue(IUnknown* object) {
    Variant value;
    if (auto face = adoptRef(object ? tz::queryInterface<IScriptable>(object) : nullptr))
        value.setObjectShared(face.get());
    return value;
}

/** The container a value holds; null for anything else. */
Container* containerOf(const Variant& value) {
    return value.isObject() ? unknown_cast<Container>(value.asObject()) : nullptr;
}

template <class I>
ObjectRef<I> objectAs(const Variant& value) {
    IScriptable* object = value.asObject();
    return object ? adoptRef(tz::queryInterface<I>(object)) : nullptr;
}

/** The boxed event a stub operation hands its script, refilled before each call (every field but the
    time). One per operation: made once, kept until the program ends. */
template <int Slot>
Boxed::MouseEvent& sharedEvent(const MouseEvent& event) {
    // Each Slot has its own static event, so a stub operation that runs inside another one, such
    // as findAction during onMouseDown, does not overwrite the outer operation's event. A new
    // operation needs a Slot number of its own. A script that stores the event will see it change
    // at the next call of the same operation.
    static Boxed::MouseEvent* const shared = new Boxed::MouseEvent;
    shared->setEvent(event);
    return *shared;
}

/** The text of a method name, made on first use; names are the stubs' own literals, so few. */
const MutableCString& methodName(const char* name) {
    static std::vector<std::pair<const char*, MutableCString>>* const names =
        new std::vector<std::pair<const char*, MutableCString>>;
    // Names are compared by text, not by address, so "getCursor" written in two stubs shares one
    // entry. The list keeps the char pointer itself, which is why a name must live as long as the
    // program, as a literal does.
    for (const auto& [known, text] : *names)
        if (std::strcmp(known, name) == 0) return text;
    names->emplace_back(name, MutableCString(name));
    return names->back().second;
}

/** The message of one script call, on the caller's stack: a pointer move costs no allocation. It lives
    for the call only; a script that wants to keep it clones it. */
class CallMessage final : public Uncounted<IMessage> {
public:
    CallMessage(const MutableCString& id, const Variant* const* args, std::int32_t count)
        : id(id), args(args), count(count) {}
    const MutableCString& getID() const override { return id; }
    std::int32_t getArgCount() const override { return count; }
    // An index outside 0 to count - 1 gives a shared empty value, so a script method that asks for
    // more arguments than were sent reads empty ones. With two arguments, index 2 and index -1
    // both end there.
    const Variant& getArg(std::int32_t index) const override {
        static const Variant empty;
        return index >= 0 && index < count ? *args[index] : empty;
    }

private:
    const MutableCString& id;
    const Variant* const* args;
    std::int32_t count;
};

/** The part every tool stub shares: reading the script's properties and calling its methods with the
    tools' argument kinds. */
template <class Face>
class ToolScriptStub : public ScriptStub<Face> {
public:
    using ScriptStub<Face>::ScriptStub;

protected:
    using ScriptStub<Face>::script;

    // Without a script, or when the script leaves the value unset, the result is an empty Variant.
    // The getters below hand that straight to the conversion helpers instead of testing for a
    // missing property.
    Variant property(const char* name) const {
        Variant value;
        if (script) script->getProperty(value, name);
        return value;
    }
    bool hasProperty(const char* name) const {
        Variant value;
        return script && script->getProperty(value, name) && !value.isEmpty();
    }
    /** The number of elements of the list property name; 0 when it is no list. */
    std::int32_t countOf(const char* name) const {
        Container* list = containerOf(property(name));
        return list ? list->count() : 0;
    }
    /** The element at index of the list property name through its I face, or null. */
    template <class I>
    ObjectRef<I> elementOf(const char* name, std::int32_t index) const {
        const Variant list = property(name); // holds the list while its element is asked
        Container* container = containerOf(list);
        Object* element = container ? container->at(index) : nullptr;
        return element ? adoptRef(tz::queryInterface<I>(element->asUnknown())) : nullptr;
    }
    /** The method name's text is made once per name: a pointer move calls a method. */
    template <class... Args>
    Variant call(const char* name, const Args&... args) {
        Variant result;
        if (!script) return result;
        // The list holds addresses of the caller's arguments, often temporaries. They live until
        // the full expression containing call() ends, which is after invoke has returned, so
        // nothing is copied. A call without arguments, such as onBegin, gives a list of size 0 and
        // getArg then never touches the pointer.
        const std::array<const Variant*, sizeof...(Args)> list{&args...};
        CallMessage message(methodName(name), list.data(), static_cast<std::int32_t>(list.size()));
        this->invoke(result, message);
        return result;
    }
    /** The view, borrowed for the call (the caller holds it). */
    static Variant viewValue(EditView* view) {
        // A null view becomes an empty value, which matters for onAttached, the operation here
        // that takes the view as a pointer.
        Variant value;
        if (view) value.setObject(static_cast<Object*>(view));
        return value;
    }
    static Variant eventValue(Boxed::MouseEvent& event) {
        Variant value;
        value.setObjectShared(&event);
        return value;
    }
};

// Texts, modes and flags are read from the script again at each call; only the last action is
// remembered. ConfigTool::build copies what it needs, so a later change of the script's title does
// not reach a tool already built.
class ToolConfigurationStub final : public ToolScriptStub<IToolConfiguration> {
public:
    using ToolScriptStub::ToolScriptStub;
    String getTitle() override { return scriptText(property("title")); }
    String getName() override { return scriptText(property("name")); }
    String getIcon() override { return scriptText(property("icon")); }
    /** The same script action as last time gets the same stub (stubs keep nothing of their own). */
    ObjectRef<IToolAction> findAction(EditView& view, const MouseEvent& event) override {
        const Variant found = call("findAction", viewValue(&view), eventValue(sharedEvent<0>(event)));
        IScriptable* object = found.asObject();
        if (!object) return nullptr;
        // Moves over the same item usually return the same script action, so comparing the script
        // pointer saves a new stub per move. Holding lastScript also keeps that object alive, so
        // its address cannot be reused by another object and match by mistake. An answer without
        // an object returns null and leaves the remembered pair as it was.
        if (object != lastScript.get()) {
            lastAction = adoptRef(tz::queryInterface<IToolAction>(object));
            lastScript = ObjectRef<IScriptable>(object);
        }
        return lastAction;
    }
    std::int32_t countModes() override { return countOf("modes"); }
    ObjectRef<IToolMode> getMode(std::int32_t index) override { return elementOf<IToolMode>("modes", index); }
    bool ignoresModeIcons() override { return scriptFlag(property("ignoresModeIcons")); }
    void onAttached(EditView* view, bool state) override {
        // Scripts receive the flag as the integer 1 or 0; onRelease in the stubs below sends its
        // canceled flag the same way.
        call("onAttached", viewValue(view), Variant(std::int32_t(state ? 1 : 0)));
    }
    void onMouseLeave(EditView& view, const MouseEvent& event) override {
        call("onMouseLeave", viewValue(&view), eventValue(sharedEvent<1>(event)));
    }
    bool onContextMenu(IMenu& menu) override { return scriptFlag(call("onContextMenu", objectValue(&menu))); }
    bool extendModeMenu(IMenu& menu) override {
        return scriptFlag(call("extendModeMenu", objectValue(&menu)));
    }

private:
    ObjectRef<IScriptable> lastScript;
    ObjectRef<IToolAction> lastAction;
};

class ToolModeStub final : public ToolScriptStub<IToolMode> {
public:
    using ToolScriptStub::ToolScriptStub;
    String getTitle() override { return scriptText(property("title")); }
    String getName() override { return scriptText(property("name")); }
    String getIcon() override { return scriptText(property("icon")); }
    /** Read once it answers; a null answer is asked again. */
    ObjectRef<IToolConfiguration> getHandler() override {
        // Once found, the handler is kept for the life of this stub, so a script that later puts
        // another configuration in the property is not asked again through it.
        if (!handler) handler = objectAs<IToolConfiguration>(property("handler"));
        return handler;
    }

private:
    ObjectRef<IToolConfiguration> handler;
};

class ToolHelpStub final : public ToolScriptStub<IToolHelp> {
public:
    using ToolScriptStub::ToolScriptStub;
    ObjectRef<IHelpInformation> findHelp(EditView& view, const MouseEvent& event) override {
        return objectAs<IHelpInformation>(
            call("findHelp", viewValue(&view), eventValue(sharedEvent<2>(event))));
    }
};

class ToolSetStub final : public ToolScriptStub<IToolSet> {
public:
    using ToolScriptStub::ToolScriptStub;
    std::int32_t countTools() override { return countOf("tools"); }
    ObjectRef<IToolConfiguration> getTool(std::int32_t index) override {
        return elementOf<IToolConfiguration>("tools", index);
    }
};

class ToolActionStub final : public ToolScriptStub<IToolAction> {
public:
    using ToolScriptStub::ToolScriptStub;
    String getCursor(EditView& view, const MouseEvent& event) override {
        // A fixed "cursor" property wins over the method: a script with cursor set to "pencil"
        // never has its getCursor called, while one without the property is asked with the view
        // and event at each call.
        const Variant cursor = property("cursor");
        if (!cursor.isEmpty()) return scriptText(cursor);
        return scriptText(call("getCursor", viewValue(&view), eventValue(sharedEvent<3>(event))));
    }
    String getTooltip() override { return scriptText(property("tooltip")); }
    bool wantsCrossCursor() override { return scriptFlag(property("crossCursor")); }
    ObjectRef<IMouseHandler> onMouseDown(EditView& view, MouseEvent& event) override {
        // The script may run code that makes the owner drop this action, for example by finding
        // another one. The extra reference keeps the stub alive until the method returns.
        ObjectRef<IToolAction> keep(this);
        Boxed::MouseEvent& shared = sharedEvent<4>(event);
        const Variant result = call("onMouseDown", viewValue(&view), eventValue(shared));
        // A change the script made to the event reaches the press that follows.
        event.finalWord = shared.getEvent().finalWord;
        // Three kinds of answer are told apart. A native EditHandler is returned as it is, an
        // object with the IEditHandler face is wrapped in a ConfigEditHandler, and anything else
        // means no handler for this press. The native test comes first so that such a handler is
        // not wrapped a second time.
        IScriptable* object = result.asObject();
        if (!object) return nullptr;
        if (auto* handler = unknown_cast<EditHandler>(object)) return ObjectRef<IMouseHandler>(handler);
        ObjectRef<IEditHandler> scripted = adoptRef(tz::queryInterface<IEditHandler>(object));
        if (!scripted) return nullptr;
        auto handler = makeRef<ConfigEditHandler>(&view, scripted.get(), 0x1);
        // The script's handler gets its view and its wrapper before the wrapper is returned, so
        // both properties are in place before the caller can start the edit.
        if (auto scriptObject = adoptRef(tz::queryInterface<IScriptable>(scripted.get()))) {
            scriptObject->setProperty("editor", viewValue(&view));
            scriptObject->setProperty("editHandler", objectValue(handler->asUnknown()));
        }
        return handler;
    }
    std::int32_t getIgnoredModifier() override { return scriptInt(property("ignoreModifier")); }
};

class EditHandlerHookStub final : public ToolScriptStub<IEditHandlerHook> {
public:
    using ToolScriptStub::ToolScriptStub;
    String getActionCode(EditView& view, const MouseEvent& event) override {
        return scriptText(call("getActionCode", viewValue(&view), eventValue(sharedEvent<5>(event))));
    }
    String getCursor(EditView& view, const MouseEvent& event) override {
        return scriptText(call("getCursor", viewValue(&view), eventValue(sharedEvent<6>(event))));
    }
    // The return value says whether the script has an opinion, and show carries that opinion. A
    // property present but false gives true with show set to false; a missing or empty property
    // gives false and leaves show untouched, so the caller's own choice stands.
    bool getCrossCursor(bool& show) override {
        Variant value;
        if (!script || !script->getProperty(value, "crossCursor") || value.isEmpty()) return false;
        show = scriptFlag(value);
        return true;
    }
    bool getHelp(IHelpInformation& help) override { return scriptFlag(call("getHelp", objectValue(&help))); }
    void performActions(IUnknown* actions) override { call("performActions", objectValue(actions)); }
    void onRelease(EditView& view, bool canceled) override {
        call("onRelease", viewValue(&view), Variant(std::int32_t(canceled ? 1 : 0)));
    }
};

class EditHandlerStub final : public ToolScriptStub<IEditHandler> {
public:
    using ToolScriptStub::ToolScriptStub;
    void onBegin() override { call("onBegin"); }
    bool onMove(std::int32_t moveFlags) override { return scriptFlag(call("onMove", Variant(moveFlags))); }
    void onRelease(bool canceled) override {
        call("onRelease", Variant(std::int32_t(canceled ? 1 : 0)));
        // The collection is requested after the script's onRelease has returned, when the script
        // has finished with this edit.
        getFrameworkServices().collectGarbage(1);
    }
};

// The stub type is fixed by the template argument, so the lambda captures nothing. The second
// argument of the factory is ignored: a stub needs just the script object it speaks for.
template <class Stub>
IPlugInManager::StubFactory stubFactory() {
    return [](IUnknown* scriptObject, IUnknown*) -> IUnknown* { return new Stub(scriptObject); };
}

} // namespace

// Pairs each interface id with the factory that wraps a script object in the matching stub. A
// further tool interface needs its own entry here before scripts can stand for it this way.
bool registerToolStubClasses() {
    IPlugInManager& manager = ZorvGetPlugInManager();
    manager.registerStubClass(IToolConfiguration::iid, "IToolConfiguration",
                              stubFactory<ToolConfigurationStub>());
    manager.registerStubClass(IToolMode::iid, "IToolMode", stubFactory<ToolModeStub>());
    manager.registerStubClass(IToolHelp::iid, "IToolHelp", stubFactory<ToolHelpStub>());
    manager.registerStubClass(IToolSet::iid, "IToolSet", stubFactory<ToolSetStub>());
    manager.registerStubClass(IToolAction::iid, "IToolAction", stubFactory<ToolActionStub>());
    manager.registerStubClass(IEditHandlerHook::iid, "IEditHandlerHook", stubFactory<EditHandlerHookStub>());
    manager.registerStubClass(IEditHandler::iid, "IEditHandler", stubFactory<EditHandlerStub>());
    return true;
}

KERNEL_INIT_HOOK(registerToolStubClasses, "ToolConfiguration", 100);

// ---- ConfigTool -----------------------------------------------------------------------------------------

/** The configurations being built, outermost first: a handler that names one of them again would
    never end. */
struct ConfigTool::Path {
    // Null for the outermost configuration. Otherwise it points to a Path on the stack of the
    // build() that is still running further out, so a Path must not be kept after construction.
    const Path* outer;
    IUnknown* script; // the script behind the configuration (its identity), or the configuration
    // Counts from 1 at the outermost configuration.
    std::int32_t depth;
};

namespace {

// Two stubs can stand for one script, so comparing configuration pointers could miss a repeat; the
// script behind them is the same object. A configuration without a scripting face is its own
// identity. The result carries no reference, so the caller must keep the configuration alive while
// using it.
IUnknown* identityOf(IToolConfiguration& configuration) {
    ObjectRef<IScriptable> script = adoptRef(tz::queryInterface<IScriptable>(&configuration));
    return script ? static_cast<IUnknown*>(script.get()) : static_cast<IUnknown*>(&configuration);
}

MutableCString ascii(const String& text) { return MutableCString(text, kEncodingASCII); }

} // namespace

// A null path marks this tool as the outermost one; nested tools are made in build() through the
// private constructor.
ConfigTool::ConfigTool(ObjectRef<IToolConfiguration> configuration)
    : ConfigTool(std::move(configuration), nullptr) {}

// The path is used during construction only and is not stored, because it points into the stack
// frames of the builds around this one.
ConfigTool::ConfigTool(ObjectRef<IToolConfiguration> source, const Path* path)
    : EditTool(nullptr, String()), configuration(std::move(source)) {
    if (configuration) build(path);
}

// The cursor name and its looked-up flag are left at their defaults, so the first move that finds
// an action on a copy asks the theme for the cursor even when the action is unchanged.
ConfigTool::ConfigTool(const ConfigTool& other)
    : EditTool(other), configuration(other.configuration), help(other.help),
      currentAction(other.currentAction) {}

// Runs once, from the constructor, and recurses through the constructor of each nested handler
// tool. A handler's whole tree is therefore complete before its mode is added here.
void ConfigTool::build(const Path* path) {
    setTitle(configuration->getTitle());
    setName(ascii(configuration->getName()).str());
    setIconName(ascii(configuration->getIcon()).str());
    // A stub answers its own face only: the help is asked of the script behind it.
    IUnknown* identity = identityOf(*configuration);
    help = adoptRef(tz::queryInterface<IToolHelp>(identity));
    const Path here{path, identity, path ? path->depth + 1 : 1};
    const std::int32_t count = configuration->countModes();
    for (std::int32_t index = 0; index < count; ++index) {
        ObjectRef<IToolMode> source = configuration->getMode(index);
        // A mode the configuration cannot deliver is skipped, so the tool may end up with fewer
        // modes than countModes() reported, and later modes then do not keep their index.
        if (!source) continue;
        auto mode = makeRef<EditToolMode>();
        mode->setTitle(source->getTitle());
        mode->setName(ascii(source->getName()).str());
        mode->setIconName(ascii(source->getIcon()).str());
        if (ObjectRef<IToolConfiguration> handler = source->getHandler()) {
            // The search starts at this configuration and walks outwards, so it catches both a
            // direct and an indirect loop. If A has a mode handled by B and B has a mode handled
            // by A, building B finds A one step out and stops. Two sibling modes may share a
            // configuration, since only the enclosing ones are on the path; each then gets its own
            // tool.
            bool onPath = false;
            for (const Path* step = &here; step && !onPath; step = step->outer)
                onPath = step->script == identityOf(*handler);
            // The depth limit covers scripts that answer with a new configuration object each
            // time, where no identity repeats. With kMaxNesting at 16, tools exist at depths 1 to
            // 16; a mode at depth 16 that names a handler gets the warning instead of a
            // seventeenth level.
            if (onPath || here.depth >= kMaxNesting) {
                std::string warning =
                    std::string("ConfigTool: the handler of mode \"") + mode->getName() +
                    (onPath ? "\" refers back to a tool being built" : "\" nests too deep") +
                    "; the mode gets none\n";
                ZorvDebugPrintCString(warning.c_str());
            } else {
                // The path constructor is private, so the tool is created with new here and
                // adoptRef takes over its first reference. Passing &here is sound because the
                // nested build finishes before this frame ends.
                mode->setHandler(adoptRef(static_cast<EditTool*>(new ConfigTool(handler, &here))));
            }
        }
        // Reached after a refused handler too: the mode still appears, just without a handler
        // tool.
        addMode(std::move(mode));
    }
    setFlags(configuration->ignoresModeIcons() ? (getFlags() | kIgnoresModeIcons)
                                               : (getFlags() & ~kIgnoresModeIcons));
    // Comes after both texts are set, because it falls back from one to the other: an empty title
    // with the name "pencil" gives the title "pencil". With both empty the title stays empty.
    if (getTitle().isEmpty() && *getName()) setTitle(String(getName()));
}

// The base class switches first, so the script sees the new mode already active if it reacts to
// the property. The script is told the mode's name, not the mode object, and a null mode sends an
// empty value. A configuration without a scripting face just skips the notice.
void ConfigTool::setActiveMode(EditToolMode* mode) {
    EditTool::setActiveMode(mode);
    ObjectRef<IScriptable> script = adoptRef(tz::queryInterface<IScriptable>(configuration.get()));
    if (!script) return;
    Variant name;
    if (mode) name.setCString(mode->getName());
    script->setProperty("activeMode", name);
}

// The cast is unchecked here and in the pointer methods below: a view given to this tool must be
// an EditView.
void ConfigTool::onAttached(EditToolView& view, bool state) {
    configuration->onAttached(static_cast<EditView*>(&view), state);
}

bool ConfigTool::onContextMenu(IMenu& menu) { return configuration->onContextMenu(menu); }

bool ConfigTool::extendModeMenu(IMenu& menu) { return configuration->extendModeMenu(menu); }

// Entering counts as a move, so action, cursor and flags are set up without waiting for the
// pointer to move again.
void ConfigTool::onMouseEnter(EditToolView& view, const MouseEvent& event) { onMouseMove(view, event); }

void ConfigTool::onMouseMove(EditToolView& toolView, const MouseEvent& event) {
    auto& view = static_cast<EditView&>(toolView);
    // While the native view reports a non-zero value for this property, the move is ignored and
    // the action, cursor and flags of the previous move stay in force. Without a native view the
    // test is skipped.
    if (IView* native = view.getView()) {
        VariantData busy;
        if (native->getProperty(busy, 10) && Variant::borrowing(busy).asInt() != 0) return;
    }
    // The stored action is replaced before the test, so a null answer also clears the old one:
    // getTooltip then gives an empty text and createEditHandler gives null. Cursor and flags are
    // not touched in that case.
    currentAction = configuration->findAction(view, event);
    if (!currentAction) return;
    // The theme is asked again only when the name changed: most moves keep their cursor.
    const String cursorText = currentAction->getCursor(view, event);
    // For the names "pen", "pen", "eraser" on three moves the theme is asked on the first and
    // third. The flag is needed beside the name: after a leave cursorName still holds its old
    // text, and the name alone would match and keep the cursor that onMouseLeave set.
    if (!cursorLookedUp || !(cursorText == cursorName)) {
        const MutableCString name = ascii(cursorText);
        ThemeCursor record;
        const ITheme* theme = view.getToolTheme();
        if (theme && theme->getCursor(name.str(), record))
            setCursor(makeRef<ToolCursor>(name.str(), record));
        else
            setCursor(nullptr);
        // Recorded after a failed lookup too, so a name the theme does not know is not looked up
        // again at each move.
        cursorName = cursorText;
        cursorLookedUp = true;
    }
    // Updated on each move that finds an action, outside the cursor test, because two actions can
    // share a cursor name and still differ in these wishes.
    setFlags(currentAction->wantsCrossCursor() ? (getFlags() | kCrossCursor) : (getFlags() & ~kCrossCursor));
    setIgnoreModifier(currentAction->getIgnoredModifier());
}

void ConfigTool::onMouseLeave(EditToolView& toolView, const MouseEvent& event) {
    configuration->onMouseLeave(static_cast<EditView&>(toolView), event);
    // The cursor is about to be replaced without changing cursorName, so the next move that finds
    // an action must look its cursor up again even if the name is the same.
    cursorLookedUp = false;
    ThemeCursor record;
    const ITheme* theme = toolView.getToolTheme();
    if (theme && theme->getCursor("", record))
        setCursor(makeRef<ToolCursor>("", record));
    else
        setCursor(nullptr);
}

ObjectRef<IMouseHandler> ConfigTool::createEditHandler(EditToolView& view, const MouseEvent& event) {
    // Finds the action at the position of the press itself, since the pointer may not have moved
    // there before; a press made from a touch has no earlier move at all.
    onMouseMove(view, event);
    if (!currentAction) return nullptr;
    // onMouseDown may write to its event while the one given here is const, so the action works on
    // a copy.
    MouseEvent press = event;
    // The script can cause another move during the press, which would replace currentAction; the
    // local reference keeps the called action alive until it returns.
    ObjectRef<IToolAction> action = currentAction;
    return action->onMouseDown(static_cast<EditView&>(view), press);
}

ObjectRef<ITouchHandler> ConfigTool::createTouchHandler(EditToolView& toolView, const TouchEvent& event) {
    // A touch that is not in the event's touch list gets no handler.
    if (!event.touches || !event.touches->find(event.touchId)) return nullptr;
    auto handler = makeRef<ToolTouchHandler>(static_cast<EditView&>(toolView));
    // The gesture kinds long press (3), tap (4) and double tap (5).
    constexpr std::uint32_t kPressGestures = (1u << 3) | (1u << 4) | (1u << 5);
    // The mask is 8 + 16 + 32 = 56, and one shared bit is enough to add the press action. Without
    // a shared bit the touch handler is still returned, but no gesture of it becomes a press
    // through this tool.
    if (handler->getGestureKinds() & kPressGestures) {
        auto action = makeRef<ConfigToolTouchAction>(*this);
        action->gestureMask = kPressGestures;
        handler->addAction(std::move(action));
    }
    // Must follow addAction, so that the handler's list of actions is complete when it is read.
    handler->collectRequiredGestures();
    return ObjectRef<ITouchHandler>(handler.get());
}

String ConfigTool::getTooltip() { return currentAction ? currentAction->getTooltip() : String(); }

// The help face was looked up once in build(); a configuration whose script does not offer it has
// no help here.
ObjectRef<IUnknown> ConfigTool::findHelp(EditToolView& view, const MouseEvent& event) {
    if (!help) return nullptr;
    ObjectRef<IHelpInformation> found = help->findHelp(static_cast<EditView&>(view), event);
    return found ? ObjectRef<IUnknown>(found.get()) : nullptr;
}

// ---- ConfigToolTouchAction ------------------------------------------------------------------------------

ObjectRef<IMouseHandler> ConfigToolTouchAction::createHandler(EditView& view, const GUIEvent& event, Point) {
    // Class and type are tested before the cast below, which is valid only for a gesture event.
    if (event.eventClass != kGestureEvent || event.type != 4) return nullptr;
    const auto& gesture = static_cast<const ToolGesture&>(event);
    // Only the beginning of a gesture makes a press. Later phases of the same gesture return null,
    // so they do not start further edits.
    if (gesture.phase() != ToolGesture::kBegins) return nullptr;
    MouseEvent press = makeMouseEventFromTouch(gesture, view.getView());
    // The press reaches the tool with this array zeroed, whatever the conversion from the touch
    // put there.
    std::memset(press.inputData, 0, sizeof press.inputData);
    return tool->createEditHandler(view, press);
}

} // namespace tz

/*
 * Edits the items of a command bar model through two components and a palette shared by the whole
 * process. The inspector copies the title and colour of one item into two parameters, writes
 * changes of these parameters back through the model and keeps the focus of a palette list in step
 * with the colour. The selector opens a dialog for one button at a time and writes the chosen
 * command when the asynchronous answer arrives. A serial number ties an answer to its selection,
 * so an answer to a dropped selection has no effect. A missing palette, palette list or dialog
 * class is tolerated: the code then works without it.
 */
#include "app/shell/commandbar/CommandBarEditors.h"

#include "foundation/objects/async/AsyncOperation.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/core/WeakRef.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/commandbar/CommandBarModel.h"
#include "framework/controls/commandbar/CommandSelector.h"
#include "framework/controls/commandbar/HostCommandList.h"
#include "framework/controls/itemviews/ColorPalette.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"
#include "platform/uibase/ColorText.h"

#include <cstring>

namespace tz {

DEFINE_CLASS_ABSTRACT(CommandBarInspector, Component, "CommandBarInspector");
DEFINE_CLASS_ABSTRACT(CommandBarSelector, Component, "CommandBarSelector");

std::string commandAscii(const String& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.length()));
    for (std::int32_t n = 0; n < text.length(); ++n) {
        const char16_t c = text.at(n);
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
}

// ---- the shared palette -----------------------------------------------------------------------------------

namespace {

StylePalette commandPalette(CommandPalette::kStyleName);

/** A colour property: an integer or floating-point value taken as a 32-bit colour; else 0. */
std::uint32_t colorOf(const CommandBarItem& item) {
    // The cast keeps the low 32 bits, so the integers 4278190080 and -16777216 both give
    // 0xFF000000.
    return static_cast<std::uint32_t>(item.getInteger("color"));
}

} // namespace

IColorPalette* CommandPalette::get() { return commandPalette.get(); }

void CommandPalette::reset() { commandPalette.reset(); }

// The palette holds colour words; the bar ARGB.
std::uint32_t CommandPalette::firstColor() {
    // A result of 0 doubles as "no colour", which is why callers test for 0 before they use it.
    const IColorPalette* palette = get();
    std::uint32_t word = 0;
    return palette && palette->getColorAt(word, 0) ? argbFromColorWord(word) : 0;
}

std::uint32_t CommandPalette::nextColor(std::uint32_t argb) {
    const IColorPalette* palette = get();
    // An unknown colour, like a missing palette, gives -1. Without the test for at >= 0 below, -1
    // + 1 would pass the first colour off as its neighbour. In a palette A, B, C the colour after
    // A is B, and after C there is none, so the answer is 0.
    const std::int32_t at = palette ? palette->indexOf(colorWordFromArgb(argb)) : -1;
    std::uint32_t word = 0;
    // Only a colour of the palette has a neighbour.
    return at >= 0 && palette->getColorAt(word, at + 1) ? argbFromColorWord(word) : 0;
}

std::int32_t CommandPalette::indexOf(std::uint32_t argb) {
    const IColorPalette* palette = get();
    return palette ? palette->indexOf(colorWordFromArgb(argb)) : -1;
}

// ---- the inspector ----------------------------------------------------------------------------------------

CommandBarInspector::CommandBarInspector(CommandBarModel* model) : Component(String("inspector")) {
    this->model.assign(model);
    getParams().addString("editTitle", kEditTitleTag);
    IParameter* color = getParams().addColor("editColor", kEditColorTag);
    IColorPalette* palette = CommandPalette::get();
    // The palette is handed over when the parameter can hold one. adoptRef takes over the
    // reference that queryInterface returns, so both interfaces are released at the end of the
    // statement.
    if (color && palette)
        if (auto holder = adoptRef(tz::queryInterface<IPaletteHolder>(color)))
            if (auto face = adoptRef(tz::queryInterface<IPalette>(palette))) holder->setPalette(face.get());
    // The palette list is optional: when its class cannot be created, paletteList stays null and
    // the methods that use it test for that.
    void* made = nullptr;
    if (ZorvGetPlugInManager().createInstance(kPaletteListModelClass, IPaletteListModel::iid, &made) ==
            kResultOk &&
        made) {
        paletteList = adoptRef(static_cast<IPaletteListModel*>(made));
        // No controller: the list would hold the inspector that holds it.
        paletteList->attach(palette, color, nullptr);
        addObject("ColorPalette", paletteList.get());
        // From here on a change of the list's focus reaches notify(). The destructor takes the
        // subscription back.
        tz::addObserver(paletteList.get(), this);
    }
}

CommandBarInspector::~CommandBarInspector() {
    if (paletteList) {
        // Unsubscribing comes before the reset, so nothing the list signals while it empties
        // itself can reach this half-destroyed object.
        tz::removeObserver(paletteList.get(), this);
        paletteList->reset();
    }
}

void CommandBarInspector::selectPaletteColor(std::uint32_t argb) {
    if (!paletteList) return;
    // Moving the focus can make the list signal "focusColorChanged". The flag tells notify() to
    // ignore that; otherwise showing an item's colour would be written back as if the user had
    // picked it. A colour outside the palette passes -1 as the index.
    selecting = true;
    paletteList->setFocusIndex(CommandPalette::indexOf(argb));
    selecting = false;
}

// The result says whether the property name is known, not whether an item was found: "item" with
// an unknown id or a value that is no text still answers true and keeps the item inspected so far.
bool CommandBarInspector::setProperty(const char* name, const Variant& value) {
    if (!name || std::strcmp(name, "item") != 0) return false;
    CommandBarItem* found = model && value.isString() ? model->findItem(value.asString()) : nullptr;
    if (!found) return true;
    // The item is switched before the parameters are filled, so a write caused by filling them
    // could reach the new item but not the previous one.
    item.assign(found);
    const auto color = colorOf(*found);
    if (IParameter* title = findParameterByTag(kEditTitleTag))
        title->setValue(Variant(found->getText("title")), false);
    if (IParameter* colorParam = findParameterByTag(kEditColorTag))
        colorParam->setValue(Variant(static_cast<std::int64_t>(color)), false);
    selectPaletteColor(color);
    return true;
}

bool CommandBarInspector::paramChanged(IParameter* parameter) {
    if (!parameter) return true;
    if (parameter->getTag() == kEditTitleTag) {
        if (item && model)
            model->setItemProperty(item.get(), "title", Variant(parameter->getValue().asString()));
        return true;
    }
    if (parameter->getTag() != kEditColorTag) return true;
    // Opaque black is the starting value; it stays when the parameter does not offer
    // IColorParameter.
    std::uint32_t color = 0xFF000000u;
    if (auto face = adoptRef(tz::queryInterface<IColorParameter>(parameter))) face->getColor(color);
    if (item && model) {
        const ObjectRef<CommandBarItem> inspected = item; // a "changed" handler may inspect another
        const Variant value(static_cast<std::int64_t>(color));
        // The item itself comes first, then its children if it is a page. The child count is read
        // again on each pass, so the loop stays within range even if a change handler removes
        // children.
        model->setItemProperty(inspected.get(), "color", value);
        // A page's buttons (and its "+") take its colour.
        if (inspected->getKind() == CommandBarItem::kGroup)
            for (std::int32_t n = 0; n < inspected->countChildren(); ++n)
                model->setItemProperty(inspected->getChild(n), "color", value);
    }
    // An edit made in the parameter moves the list's focus too; the selecting flag keeps this from
    // coming back as a pick.
    selectPaletteColor(color);
    return true;
}

void CommandBarInspector::notify(ISubject* subject, IMessage& message) {
    if (paletteList && isSameObject(subject, paletteList.get()) && message.getID() == "focusColorChanged") {
        std::uint32_t word = 0;
        if (selecting || !paletteList->getFocusedColor(word)) return;
        // The pick takes the same route as an edit of the colour: it is set on the parameter, and
        // paramChanged() stores it in the item. The list holds colour words, so it is converted to
        // ARGB first.
        if (IParameter* color = findParameterByTag(kEditColorTag))
            color->setValue(Variant(static_cast<std::int64_t>(argbFromColorWord(word))), true);
        return;
    }
    Component::notify(subject, message);
}

// ---- the selector -----------------------------------------------------------------------------------------

CommandBarSelector::CommandBarSelector(CommandBarModel* model) : Component(String("selector")) {
    this->model.assign(model);
    // beginSelect() creates the dialog by its class id, so the class has to be registered before
    // the first selection.
    registerCommandSelector();
}

CommandBarSelector::~CommandBarSelector() = default;

tresult CommandBarSelector::initialize(IUnknown* context) {
    // Lets a selector that was terminated be used again; beginSelect() refuses while the flag is
    // set.
    terminated = false;
    return Component::initialize(context);
}

tresult CommandBarSelector::terminate() {
    terminated = true;
    // Makes a pending answer stale: if selection 5 was running, serial is now 6 and finish(5, ...)
    // returns at its first test.
    ++serial;
    item.reset();
    dialog.reset();
    operation.reset();
    return Component::terminate();
}

void CommandBarSelector::setHostCommands(HostCommandList* list) { hostCommands.assign(list); }

void CommandBarSelector::beginSelect(CommandBarItem* button) {
    TZ_ASSERT_MAIN_THREAD();
    // item doubles as the sign of a running selection: it is set from here until finish() or
    // terminate() clears it.
    if (item || !button || terminated) return;
    item.assign(button);
    void* made = nullptr;
    if (ZorvGetPlugInManager().createInstance(CommandSelector::kClassID, ICommandSelector::iid, &made) ==
            kResultOk &&
        made)
        dialog = adoptRef(static_cast<ICommandSelector*>(made));
    if (dialog) dialog->setCommands(hostCommands.get());
    // The button's present command is both what the dialog starts with and what finish() compares
    // the choice against.
    preset = CommandDescription();
    preset.category = commandAscii(button->getText("commandCategory"));
    preset.name = commandAscii(button->getText("commandName"));

    const std::uint32_t selection = ++serial;
    ObjectRef<IAsyncOperation> running = adoptRef(dialog ? dialog->runAsync(preset) : nullptr);
    // Without an operation a finished one stands in, so the selection ends at once.
    if (!running) running = adoptRef(AsyncOperation::createFailed()->asOperation());
    // Stored before the handler is set: an operation that has already finished may call the
    // handler from within setCompletionHandler(), and finish() then clears this member. Stored
    // afterwards, it would outlast its selection.
    operation = running;
    // The answer can arrive after the selector is gone, so the handler holds it weakly and keeps
    // the selection number by value.
    WeakRef<CommandBarSelector> self(this);
    auto handler = adoptRef(AsyncCompletionHandler::make([self, selection](IAsyncOperation* done) {
        VariantData answer;
        done->getResult(answer);
        // Anything but a completed operation with an integer answer counts as -1, which finish()
        // treats as "no command chosen".
        const std::int32_t result =
            done->getState() == IAsyncOperation::kCompleted && answer.type == VariantData::kInt
                ? static_cast<std::int32_t>(answer.intValue)
                : -1;
        if (CommandBarSelector* selector = self.get()) selector->finish(selection, result);
    }));
    running->setCompletionHandler(handler.get());
}

// The current serial passes the first test in finish(), so a running selection ends; with none
// running, item is null and nothing happens.
void CommandBarSelector::finishSelect() { finish(serial, -1); }

void CommandBarSelector::finish(std::uint32_t selection, std::int32_t result) {
    if (selection != serial || !item) return; // an answer to a selection that was dropped
    // The button and the dialog are held locally and the members cleared before the model is
    // written. A change handler that runs during the writes therefore finds the selector idle and
    // may begin another selection.
    const ObjectRef<CommandBarItem> button = item;
    const ObjectRef<ICommandSelector> selector = dialog;
    item.reset();
    dialog.reset();
    operation.reset();
    CommandDescription chosen;
    if (result != 0 || !selector || !model || selector->getSelectedCommand(chosen) != kResultOk) return;
    // Choosing the same command again writes nothing, so a title the user gave the button
    // survives.
    if (chosen.category == preset.category && chosen.name == preset.name) return;
    model->setItemProperty(button.get(), "commandCategory", Variant(String::fromUTF8(chosen.category)));
    model->setItemProperty(button.get(), "commandName", Variant(String::fromUTF8(chosen.name)));
    // The title comes last, when category and name already belong to the new command; a change
    // handler that compares the title with the command's display name then finds them equal.
    model->setItemProperty(button.get(), "title", Variant(String::fromUTF8(chosen.getDisplayName())));
}

} // namespace tz

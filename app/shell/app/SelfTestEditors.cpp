/*
 * Exercises the editing popups of the command bar, the mixer's channel icons and the lyrics
 * display, and takes a picture of each. Most steps go through formPicture, which gets a form, its
 * controller, the names of views to find and a callback that performs the edit and says whether it
 * took effect. The command bar steps build on one another: the first makes a page, a button and a
 * selector dialog, the next two show the button and the dialog, and the end restores the bar. The
 * colour picker makes its own window and renders it directly.
 */
#include "app/shell/app/SelfTestSteps.h"

#include "app/mixer/ChannelIconSelector.h"
#include "app/shell/commandbar/CommandBarEditors.h"
#include "app/shell/commandbar/CommandComponent.h"
#include "app/show/ShowLyricsPage.h"
#include "framework/controls/colorpicker/ColorPicker.h"
#include "framework/controls/commandbar/CommandBarModel.h"
#include "framework/controls/commandbar/CommandBarView.h"
#include "framework/controls/commandbar/CommandSelector.h"
#include "music/views/lyrics/LyricsDisplaySetup.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/views/NativeView.h"
#include "zadavu/views/PagesComponent.h"

#include <filesystem>
#include <string>

namespace tz {

// button, page and dialog are declared outside the callbacks because the first picture fills them
// and the later ones use them. Both item pointers refer into the bar's model and are good until
// page is removed at the end.
void SelfTest::commandBarEditing(Component* commands) {
    auto* bar = unknown_cast<CommandComponent>(commands ? commands->asUnknown() : nullptr);
    if (!check("command bar editing", bar != nullptr, bar ? "the host's command bar" : "no command bar"))
        return;
    CommandBarItem* button = nullptr;
    CommandBarItem* page = nullptr;
    ObjectRef<ICommandSelector> dialog;
    formPicture("command bar edit mode", "Commands", bar->asUnknown(), "commandbar-edit.png",
                {"editMode", "commandBar"}, [&](IView* window) {
                    // The demo is a local host, whose panel refuses edit mode: the bar view is shown
                    // as edit mode draws it, and the editing commands run as its buttons send them.
                    bar->findParameter("editMode")->setValue(Variant(1), true);
                    CommandBarView* view = CommandBarView::fromView(namedView(window, "commandBar"));
                    if (view) view->setEditMode(true);
                    CommandBarItem* root = bar->getModel()->getRoot();
                    // Sends a command by name to the bar, with the id of the target item after the
                    // colon, as in "addGroup:" plus an id.
                    const auto run = [&](const std::string& name) {
                        CommandRequest request;
                        request.category = "CommandBar";
                        request.name = name.c_str();
                        return bar->interpretCommand(request);
                    };
                    // The id passed is that of the root's last child. With three children that is
                    // index 2; once the group makes them four, page is read at index 2 again, so
                    // the code counts on the new group standing just before that last child.
                    run("addGroup:" + root->getChild(root->countChildren() - 1)->getId().toUTF8());
                    page = root->getChild(root->countChildren() - 2);
                    run("addItem:" + page->getChild(page->countChildren() - 1)->getId().toUTF8());
                    // Read at index 0 of the new page; the test for the type "Button" at the end
                    // of the callback shows whether the added item really landed there.
                    button = page->getChild(0);
                    // Kept by reference so that the dialog lives on until its own picture, after
                    // this callback has returned.
                    dialog = ObjectRef<ICommandSelector>(bar->getSelector()->getDialog());
                    // The new page is scrolled to.
                    if (IParameter* pages = bar->getPages()->getPagesParam())
                        pages->setValue(Variant(root->countChildren() - 2), true);
                    return view && button && button->getType() == "Button" && dialog;
                });
    Component* inspector = bar->findChildComponent(String("inspector"));
    formPicture("command bar item popup", "ItemPropertiesPopup", inspector ? inspector->asUnknown() : nullptr,
                "commandbar-item.png", {"editTitle", "editColor", "ColorPalette"}, [&](IView*) {
                    // The inspector is told which item to edit by its id. Without the button from
                    // the previous step there is nothing to edit, and the step fails here.
                    if (!button || !inspector->setProperty("item", Variant(button->getId()))) return false;
                    // Renamed and recoloured as the user does in the popup.
                    inspector->findParameter("editTitle")->setValue(Variant(String("Record")), true);
                    // Entry 7 of the palette is converted to an ARGB value and stored as a 64-bit
                    // integer. Without a palette the colour is left alone, and the step is decided
                    // by the title.
                    if (auto* palette = CommandPalette::get())
                        inspector->findParameter("editColor")
                            ->setValue(
                                Variant(static_cast<std::int64_t>(argbFromColorWord(palette->getColor(7)))),
                                true);
                    return button->getText("title") == "Record";
                });
    // Stays null when the first step made no dialog; the form then gets a null controller.
    auto* selector = CommandSelector::castFrom(dialog.get());
    formPicture("command bar selector", CommandSelector::kFormName,
                selector ? static_cast<IScriptable*>(selector) : nullptr, "commandbar-selector.png",
                {"searchString", "commandTree"});
    // The selection is finished first, then the added page is removed together with the button
    // inside it, and edit mode is left last. Neither page nor button may be used after this.
    bar->getSelector()->finishSelect();
    if (page) bar->getModel()->removeItem(page); // the user's bar as it was
    bar->findParameter("editMode")->setValue(Variant(0), true);
}

// Channel 1 stands for the other channels. The category count is matched exactly, so adding or
// removing an icon category means changing the 10 here; for the icons one entry is enough.
void SelfTest::channelIcons(Component* client) {
    Component* icons = child(client, "mixer/channel/ch1/ChannelIcon");
    formPicture("channel icons", "ChannelIconPopup", icons ? icons->asUnknown() : nullptr, "mixer-icons.png",
                {"categoryList", "iconList"}, [&](IView*) {
                    auto* selector = unknown_cast<ChannelIconSelector>(icons->asUnknown());
                    return selector && selector->getCategoryList()->countItems() == 10 &&
                           selector->getIconList()->countItems() > 0;
                });
}

void SelfTest::lyricsOptions(Component* client) {
    LyricsDisplaySetup* setup = findLyricsDisplaySetup(child(client, "ShowUI"));
    formPicture("lyrics options", "LyricsOptionsPopup", setup ? setup->asUnknown() : nullptr,
                "lyrics-options.png",
                {"displayCentered", "displayFontSize", "enlargeCurrentText", "quartersAhead", "showRuler",
                 "gridlist", "textcolor.past", "textcolor.current", "textcolor.future", "resetColors"},
                [&](IView*) {
                    // Set through the parameter and read back from the setup object, which shows
                    // that the parameter reaches the setting. The exact comparison works because
                    // 1.0 has an exact binary form.
                    setup->findParameter("quartersAhead")->setValue(Variant(1.0), true);
                    return setup->getQuartersAhead() == 1.0;
                });
    Component* found = setup ? setup->getColorPicker(LyricsDisplaySetup::kPast) : nullptr;
    auto* picker = found ? unknown_cast<ColorPicker>(found->asUnknown()) : nullptr;
    std::string detail = "no picker for the past colour";
    bool held = false;
    if (picker) {
        // adoptRef takes over the reference that getPopupObject hands out. The content is not read
        // again, but it is held until the end of this block, while its view is in use.
        ObjectRef<IUnknown> content = adoptRef(picker->getPopupObject());
        IView* view = picker->getPopupView();
        // Unfolded before the window takes the popup's size: folded, the popup is shorter.
        picker->findParameter("pickerMode")->setValue(Variant(1), true);
        IGUI& gui = ZorvGetGUI();
        ObjectRef<IView> window =
            view ? adoptRef(gui.createWindow(
                       Rect::fromSize(0, 0, view->getSize().width(), view->getSize().height()), 1.0f))
                 : ObjectRef<IView>();
        if (window) {
            window->addChild(view);
            clock.advance(100);
            const std::int32_t colours = picker->getPalette() ? picker->getPalette()->countColors() : 0;
            const std::string file = (std::filesystem::path(folder) / "lyrics-colour-picker.png").string();
            const NativeView* native = NativeView::from(window.get());
            // An id of 0 stands for no native window, and then nothing is rendered and the step
            // fails.
            const WindowId id = native && native->windowState() ? native->windowState()->id : 0;
            auto* backend = dynamic_cast<HeadlessBackend*>(&gui.getBackend());
            ObjectRef<IBitmap> shown = backend && id ? adoptRef(backend->renderWindow(id)) : nullptr;
            // Holds when the palette has a colour, the window could be rendered and the file was
            // written. The tests run in that order, so no file is written for an empty palette.
            held = colours > 0 && shown && ZorvWritePngFile(shown.get(), file.c_str());
            detail = "lyrics-colour-picker.png: the past colour's picker with " + std::to_string(colours) +
                     " palette colours and its preset box";
            // The window is closed before the picker is told that its popup has closed, the
            // reverse of how they were opened.
            gui.closeWindow(window.get());
        }
        picker->popupClosed(0);
    }
    check("lyrics colour picker", held, detail);
}

} // namespace tz

/*
 * Builds the lyrics view of a show and the popup that edits its display options. Page and popup
 * keep no pointers to their partners but look them up by name at each use: the page goes up for
 * the song time source and down for the setup, the popup through its parent to the setup beside
 * it. The page creates the popup but not the setup, so the setup must be a child before a view is
 * asked for.
 */
#include "app/show/ShowLyricsPage.h"

#include "app/show/ShowUIComponentBase.h"
#include "app/show/TransportTimeState.h"
#include "foundation/objects/core/String.h"
#include "music/views/lyrics/LyricsDisplaySetup.h"
#include "music/views/lyrics/LyricsView.h"
#include "platform/system/threads/MainThread.h"

#include <cstring>

namespace tz {

ShowLyricsPage::ShowLyricsPage() : Component(String(kName)) {
    TZ_ASSERT_MAIN_THREAD();
    // The page takes over the reference only when addChild succeeds; otherwise options still owns
    // the popup and releases it on return.
    auto options = makeRef<LyricsOptionsPopup>();
    if (addChild(options.get())) options.detach();
}

ShowLyricsPage::~ShowLyricsPage() = default;

// Answers true whatever Component::load returns, and skips that call when the page has no
// parameters.
bool ShowLyricsPage::load(const Storage& storage) {
    loadChildStates(storage, false);
    if (parameterCount() > 0) Component::load(storage);
    return true;
}

bool ShowLyricsPage::save(const Storage& storage) const {
    saveChildStates(storage);
    return Component::save(storage);
}

IView* ShowLyricsPage::makeView(const char* name, const Variant&, const Rect& bounds) {
    if (!name || std::strcmp(name, "LyricsDisplay") != 0) return nullptr;
    Component* child = findChildComponent(String(kSetupName));
    auto* setup = child ? unknown_cast<LyricsDisplaySetup>(child->asUnknown()) : nullptr;
    Component* parent = lookupComponent(String(".."));
    auto* ui = parent ? unknown_cast<ShowUIComponentBase>(parent->asUnknown()) : nullptr;
    SongTimeSource* source = ui ? ui->getSongTimeSource() : nullptr;
    // Without the song's source there is nothing to show.
    if (!setup || !source) return nullptr;
    auto model = makeRef<ShowLyricsModel>(*source, *setup);
    // detach gives the caller the view's reference, which would otherwise be released here.
    return UserControl::make<LyricsView>(bounds, *model).detach();
}

// ---- the options popup ------------------------------------------------------------------------------------

LyricsOptionsPopup::LyricsOptionsPopup() : FormPopup(String(kName), kFormName) {}

LyricsDisplaySetup* LyricsOptionsPopup::getSetup() const {
    Component* page = lookupComponent(String(".."));
    Component* setup = page ? page->findChildComponent(String(ShowLyricsPage::kSetupName)) : nullptr;
    return setup ? unknown_cast<LyricsDisplaySetup>(setup->asUnknown()) : nullptr;
}

IUnknown* LyricsOptionsPopup::getFormController() {
    LyricsDisplaySetup* setup = getSetup();
    return setup ? setup->asUnknown() : nullptr;
}

// ---- the model -------------------------------------------------------------------------------------------

ShowLyricsModel::ShowLyricsModel(SongTimeSource& source, LyricsDisplaySetup& setup)
    : Implements(source, setup) {
    locateOnClick = true;
}

void ShowLyricsModel::getText(String& out) const {
    // The getText without arguments comes from the base and may build the text, so this must run
    // on the main thread.
    TZ_ASSERT_MAIN_THREAD();
    // Reading builds the text when it is out of date: that changes no state a reader sees.
    out = const_cast<ShowLyricsModel*>(this)->getText();
}

// Goes down from the page's parent, whereas the popup's getSetup reaches the same setup from
// below.
LyricsDisplaySetup* findLyricsDisplaySetup(const Component* component) {
    Component* page = component ? component->findChildComponent(String(ShowLyricsPage::kName)) : nullptr;
    Component* setup = page ? page->findChildComponent(String(ShowLyricsPage::kSetupName)) : nullptr;
    return setup ? unknown_cast<LyricsDisplaySetup>(setup->asUnknown()) : nullptr;
}

} // namespace tz

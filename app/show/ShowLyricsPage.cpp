#include "app/show/ShowLyricsPage.h"

#include "app/show/TransportTimeState.h"
#include "foundation/objects/core/String.h"
#include "music/views/lyrics/LyricsDisplaySetup.h"
#include "platform/system/MainThread.h"

namespace tz {

ShowLyricsPage::ShowLyricsPage() : Component(String(kName)) { TZ_ASSERT_MAIN_THREAD(); }

ShowLyricsPage::~ShowLyricsPage() = default;

bool ShowLyricsPage::load(const Storage& storage) {
    loadChildStates(storage, false);
    if (parameterCount() > 0) Component::load(storage);
    return true;
}

bool ShowLyricsPage::save(const Storage& storage) const {
    saveChildStates(storage);
    return Component::save(storage);
}

ShowLyricsModel::ShowLyricsModel(SongTimeSource& source, LyricsDisplaySetup& setup)
    : LyricsDisplayModelBase(source, setup) {
    locateOnClick = true;
}

LyricsDisplaySetup* findLyricsDisplaySetup(const Component* component) {
    Component* page = component ? component->findChildComponent(String(ShowLyricsPage::kName)) : nullptr;
    Component* setup = page ? page->findChildComponent(String(ShowLyricsPage::kSetupName)) : nullptr;
    return setup ? unknown_cast<LyricsDisplaySetup>(setup->asUnknown()) : nullptr;
}

} // namespace tz

/*
 * Connects a browser to a breadcrumb bar in both directions. Going out, update turns a node into a
 * path, cuts that path from its end into segments and tells the bar they changed. Coming back,
 * isRequest recognises the bar's two messages, and answer resolves the path they carry to a node,
 * which it either focuses or lists the sub folders of. The current path is kept in the bar itself,
 * and update compares against it to skip needless rebuilds.
 */
#include "library/browser/core/BrowserPathBar.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/parameters/IParameter.h"
#include "library/browser/core/Browser.h"
#include "library/browser/core/BrowserModels.h"
#include "library/browser/core/PathBar.h"
#include "library/browser/files/FileIcons.h"
#include "platform/system/threads/MainThread.h"
#include "platform/text/TextEncoding.h"

#include <cstring>

namespace tz {

// The bar is not counted, so it must still exist here unless set has already replaced it or
// cleared it with null.
BrowserPathBar::~BrowserPathBar() {
    if (bar) bar->removeObserver(static_cast<IObserver*>(&browser));
}

// The old bar is unregistered before the pointer changes, as it could not be reached afterwards.
// The new bar gets no segments here; that takes a call to update.
void BrowserPathBar::set(BreadcrumbsComponent* next) {
    TZ_ASSERT_MAIN_THREAD();
    if (bar) bar->removeObserver(static_cast<IObserver*>(&browser));
    bar = next;
    if (bar) bar->addObserver(static_cast<IObserver*>(&browser));
}

bool BrowserPathBar::isRequest(ISubject* subject, const char* id) const {
    TZ_ASSERT_MAIN_THREAD();
    return bar && subject && isSameObject(subject, bar->asUnknown()) &&
           (std::strcmp(id, "pathSelected") == 0 || std::strcmp(id, "querySubFolders") == 0);
}

void BrowserPathBar::update(BrowserNode* node, bool force) {
    TZ_ASSERT_MAIN_THREAD();
    if (!bar) return;
    if (node && !node->isFolder()) node = node->getParent();
    MutableCString path;
    String titles;
    if (node) {
        browser.makeNodePath(path, node, browser.defaultRoot);
        browser.getNodeTree().makeNodeTitlePath(titles, node, browser.defaultRoot);
    }
    const String nodePath = String::fromUTF8(path.str());
    // Only paths are compared, so a title that changed under the same path shows up only with
    // force. A null node yields an empty path, which empties the bar.
    if (!force && nodePath == bar->currentPath) return;
    bar->currentPath = nodePath;
    ObjectList& segments = bar->getSegments();
    segments.removeAll();
    Url location;
    location.setPath(nodePath, Url::kFolder);
    String shownTitles = titles.isEmpty() ? nodePath : titles;
    // Path and titles lose their last part together, and prepending restores top-down order. With
    // path "a/b" and titles "A/B", the first pass adds location "a/b" titled "B", the second adds
    // "a" titled "A", and the then empty path ends the loop.
    while (!location.getPath().isEmpty()) {
        const std::int32_t titleSlash = shownTitles.find(String("/"), true, true);
        const String title = titleSlash < 0 ? shownTitles : shownTitles.subString(titleSlash + 1);
        segments.prepend(new PathBarSegment(location, static_cast<IParamListener*>(bar), title));
        const String current = location.getPath();
        const std::int32_t slash = current.find(String("/"), true, true);
        location.setPath(slash < 0 ? String() : current.subString(0, slash), Url::kFolder);
        shownTitles = titleSlash < 0 ? String() : shownTitles.subString(0, titleSlash);
    }
    std::int32_t index = 0;
    for (Object* segment : segments)
        static_cast<PathBarSegment*>(segment)->setIndex(index++);
    // After the numbering, index equals the segment count, so with three segments the last has
    // index 2 and the tag looked up is 2002. A last folder without sub folders gets that parameter
    // disabled.
    if (auto* last = static_cast<PathBarSegment*>(segments.at(segments.count() - 1))) {
        auto query = makeRef<SubFolderQuery>(static_cast<ISubject*>(bar), last->getLocation());
        if (query->getEntries().isEmpty())
            if (IParameter* subFolders = last->getParams().findParameterByTag(2000 + index - 1))
                subFolders->setEnabled(false);
    }
    bar->signalPropertyChanged("segments");
}

void BrowserPathBar::answer(IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    if (message.getArgCount() < 1) return;
    if (std::strcmp(message.getID().str(), "pathSelected") == 0) {
        const MutableCString path(message.getArg(0).asString(), kEncodingUTF8);
        if (BrowserNode* node = browser.getNodeTree().findNodeRelative(path))
            browser.setFocusNode(node, true);
        return;
    }
    // Any id other than "pathSelected" ends up here, so callers should filter with isRequest
    // first; an argument that is not a sub folder query is ignored.
    auto query = adoptRef(tz::queryInterface<ISubFolderQuery>(message.getArg(0).asUnknown()));
    if (!query) return;
    const MutableCString path(query->getPath(), kEncodingUTF8);
    BrowserNode* node = browser.getNodeTree().findNodeRelative(path);
    if (!node) return;
    ObjectArray folders;
    folders.setOwnsItems(true);
    // For the folder the list is showing, the list model's filtered items are used, so the answer
    // agrees with the list; other folders are asked directly.
    if (BrowserListModel* list = browser.getViews().getListModel(); list && node == list->getCurrentFolder())
        list->getFilteredItems(folders, kSubFolders);
    else
        node->getSubNodes(folders, kSubFolders);
    for (Object* each : folders) {
        auto* folder = static_cast<BrowserNode*>(each);
        MutableCString name;
        folder->getPathName(name);
        IImage* icon = folder->getIcon() ? folder->getIcon() : FileIcons::instance().getFolderIcon(false);
        query->addSubFolder(String::fromUTF8(name.str()), folder->getTitle(), icon);
    }
}

} // namespace tz

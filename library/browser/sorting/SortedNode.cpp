#include "library/browser/sorting/SortedNode.h"

#include "foundation/objects/collections/Container.h"
#include "foundation/objects/text/TranslatedString.h"
#include "framework/application/gui/GuiServices.h"
#include "library/browser/core/Browser.h"
#include "library/browser/core/NodeRemover.h"
#include "library/browser/files/FileIcons.h"
#include "library/browser/sorting/Renamer.h"
#include "platform/gui/services/Alerts.h"
#include "platform/gui/services/Dialogs.h"
#include "platform/system/threads/MainThread.h"
#include "platform/text/TextEncoding.h"
#include "platform/text/TextString.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tz {

DEFINE_CLASS_ABSTRACT(NodeSorter, Object, "NodeSorter");
DEFINE_CLASS_ABSTRACT(SortedNode, FolderNode, "SortedNode");
DEFINE_CLASS_ABSTRACT(SortFolderNode, FolderNode, "SortFolderNode");
DEFINE_CLASS_ABSTRACT(CustomSortFolderNode, SortFolderNode, "CustomSortFolderNode");
CLASS_INITIALIZER(NodeSorter) = ClassDescription::Initializer(NodeSorter::typeInfo).done();
CLASS_INITIALIZER(SortedNode) = ClassDescription::Initializer(SortedNode::typeInfo).done();
CLASS_INITIALIZER(SortFolderNode) = ClassDescription::Initializer(SortFolderNode::typeInfo).done();
CLASS_INITIALIZER(CustomSortFolderNode) =
    ClassDescription::Initializer(CustomSortFolderNode::typeInfo).done();

namespace {

TranslatedString newFolderTitle("FileOperations", "New Folder");
TranslatedString renameFolderTitle("FileOperations", "Rename Folder");
TranslatedString deleteFolderTitle("FileOperations", "Delete Folder");
TranslatedString createFolderTitle("FileOperations", "Create new folder");
TranslatedString renameTitle("Browser", "Rename");
TranslatedString removeFolderQuestion("Browser", "Do you want to remove this folder?");
TranslatedString removeFoldersQuestion("Browser", "Do you want to remove these folders?");

/** The children of folder without releasing them into a list that does. */
void clearChildren(FolderNode& folder) {
    ObjectArray& children = folder.getChildren();
    for (Object* child : children)
        if (auto* node = static_cast<BrowserNode*>(child); node->getParent() == &folder)
            node->setParent(nullptr);
    children.removeAll(); // owning: releases them
}

/** Inserts node into children before the first child that compares greater than it (after its equals),
    by binary search over children kept in that order: the place the array's sorted insert finds. */
void insertSorted(ObjectArray& children, BrowserNode* node) {
    std::int32_t low = 0;
    std::int32_t high = children.count();
    while (low < high) {
        const std::int32_t middle = low + (high - low) / 2;
        if (children.at(middle)->compare(*node) > 0)
            high = middle;
        else
            low = middle + 1;
    }
    if (!children.insertAt(low, node)) children.add(node);
}

/** Whether a name equals the part of source from start, count characters long, ignoring case (the text
    library's full case folding). One pass over the common ASCII start decides most pairs: ASCII letters
    fold one to one to ASCII, so a difference there, or one side ending inside an ASCII run of the other,
    tells them apart. Any other character leaves the decision to the text library. */
bool sameIgnoringCase(const String& name, const String& source, std::int32_t start, std::int32_t count) {
    const std::int32_t length = name.length();
    const char16_t* x = name.getCharacters();
    const char16_t* y = source.getCharacters();
    const auto byTextLibrary = [&] {
        return name.compare(source.subString(start, count), IString::kIgnoreCase) == 0;
    };
    if (!x || !y) return byTextLibrary();
    y += start;
    const std::int32_t common = std::min(length, count);
    for (std::int32_t i = 0; i < common; i++) {
        if (x[i] >= 0x80 || y[i] >= 0x80) return byTextLibrary();
        const char16_t p = x[i] >= 'A' && x[i] <= 'Z' ? static_cast<char16_t>(x[i] + 32) : x[i];
        const char16_t q = y[i] >= 'A' && y[i] <= 'Z' ? static_cast<char16_t>(y[i] + 32) : y[i];
        if (p != q) return false;
    }
    if (length == count) return true;
    // The longer side goes on: ASCII alone folds to more characters than the shorter has.
    const char16_t* rest = length > count ? x : y;
    for (std::int32_t i = common, end = std::max(length, count); i < end; i++)
        if (rest[i] >= 0x80) return byTextLibrary();
    return false;
}

/** Splits path at separator; empty elements are left out. */
std::vector<String> splitPath(const String& path, const String& separator) {
    std::vector<String> parts;
    const char16_t* chars = path.getCharacters();
    if (separator.length() == 1 && chars) {
        // One separator character, the usual case: one pass over the characters.
        const char16_t mark = separator.at(0);
        const std::int32_t length = path.length();
        std::int32_t start = 0;
        for (std::int32_t i = 0; i <= length; i++)
            if (i == length || chars[i] == mark) {
                if (i > start) parts.push_back(path.subString(start, i - start));
                start = i + 1;
            }
        return parts;
    }
    std::int32_t start = 0;
    const std::int32_t step = separator.length() > 0 ? separator.length() : 1;
    while (start <= path.length()) {
        const String rest = path.subString(start);
        const std::int32_t at = separator.isEmpty() ? -1 : rest.find(separator);
        const String part = at < 0 ? rest : rest.subString(0, at);
        if (!part.isEmpty()) parts.push_back(part);
        if (at < 0) break;
        start += at + step;
    }
    return parts;
}

} // namespace

// ---- NodeSorter ------------------------------------------------------------------------------------------

String NodeSorter::getPathSeparator() const {
    static const String slash("/");
    return slash;
}

// ---- SortedNode ------------------------------------------------------------------------------------------

bool SortedNode::getSubNodes(Container& list, std::int32_t flags) const {
    TZ_ASSERT_MAIN_THREAD();
    if (!populated) {
        const_cast<SortedNode*>(this)->fill(); // the content is built on demand
        populated = true;
    }
    return FolderNode::getSubNodes(list, flags);
}

bool SortedNode::refresh(bool) {
    TZ_ASSERT_MAIN_THREAD();
    if (populated) fill();
    return true;
}

void SortedNode::fill() {
    TZ_ASSERT_MAIN_THREAD();
    clearChildren(*this);
    fillFolders.clear();
    const bool outer = !filling;
    filling = true;
    populate();
    if (!outer) return;
    filling = false;
    fillFolders.clear();
}

SortFolderNode* SortedNode::createSortFolder(const String& name) { return new SortFolderNode(name); }

void SortedNode::setNodeSorter(NodeSorter* newSorter) {
    TZ_ASSERT_MAIN_THREAD();
    if (newSorter == sorter.get()) return;
    sorter.assign(newSorter);
    populated = false;
    if (Browser* browser = getBrowser()) browser->refreshNode(this, false);
}

FolderNode* SortedNode::findOrCreateSortFolder(const String& path) {
    TZ_ASSERT_MAIN_THREAD();
    if (!sorter) return this;
    const String separator = sorter->getPathSeparator();
    FolderNode* current = this;
    const char16_t* chars = path.getCharacters();
    if (separator.length() == 1 && chars) {
        // One separator character, the usual case: the names are read in place.
        const char16_t mark = separator.at(0);
        const std::int32_t length = path.length();
        for (std::int32_t start = 0, end = 0; start < length; start = end + 1) {
            for (end = start; end < length && chars[end] != mark; end++) {
            }
            if (end == start) continue; // empty elements are no folders
            FolderNode* next = findOrCreateChildFolder(*current, path, start, end - start);
            if (!next) return current;
            current = next;
        }
        return current;
    }
    for (const String& element : splitPath(path, separator)) {
        FolderNode* next = findOrCreateChildFolder(*current, element, 0, element.length());
        if (!next) return current;
        current = next;
    }
    return current;
}

FolderNode* SortedNode::findOrCreateChildFolder(FolderNode& parent, const String& source, std::int32_t start,
                                                std::int32_t count) {
    const ObjectArray& children = parent.getChildren();
    for (std::int32_t i = 0, n = children.count(); i < n; i++) {
        FolderNode* folder = FolderNode::cast(children.at(i));
        // Only sort folders hold sorted nodes: another folder of the same title (a favourites folder) is not
        // one. Sort paths match ignoring case; node paths stay exact.
        if (folder && folder->canCast(SortFolderNode::typeInfo) &&
            sameIgnoringCase(folder->ListViewItem::getTitle(), source, start, count))
            return folder;
    }
    SortFolderNode* made = createSortFolder(source.subString(start, count));
    if (!made) return nullptr;
    made->setParent(&parent);
    insertSorted(parent.getChildren(), made);
    return made;
}

FolderNode* SortedNode::sortFolderOf(const String& path) {
    const char16_t* chars = path.getCharacters();
    if (!filling || !chars) return findOrCreateSortFolder(path);
    // Many nodes share a path: its folders are searched for once per fill.
    const std::u16string_view text(chars, static_cast<std::size_t>(path.length()));
    if (const auto found = fillFolders.find(text); found != fillFolders.end()) return found->second;
    FolderNode* folder = findOrCreateSortFolder(path);
    fillFolders.emplace(std::u16string(text), folder);
    return folder;
}

FolderNode* SortedNode::getSortFolderFor(BrowserNode* node) {
    TZ_ASSERT_MAIN_THREAD();
    if (!node) return nullptr;
    FolderNode* target = this;
    String path;
    if (sorter && sorter->getSortPath(path, *node)) target = sortFolderOf(path);
    node->setParent(target);
    insertSorted(target->getChildren(), node);
    return target;
}

void SortedNode::fileNodes(const std::vector<BrowserNode*>& nodes,
                           const std::function<bool(std::size_t, std::size_t)>& less) {
    TZ_ASSERT_MAIN_THREAD();
    // Each folder's share in order by the caller's cheaper comparison: a stable sort keeps equals in
    // the order given, as inserting one by one after its equals does, without moving a long share's
    // tail at every insert.
    std::vector<std::pair<FolderNode*, std::vector<std::size_t>>> shares;
    std::unordered_map<FolderNode*, std::size_t> shareOf;
    for (std::size_t i = 0; i < nodes.size(); i++) {
        BrowserNode* node = nodes[i];
        if (!node) continue;
        FolderNode* target = this;
        String path;
        if (sorter && sorter->getSortPath(path, *node)) target = sortFolderOf(path);
        node->setParent(target);
        const auto [found, made] = shareOf.try_emplace(target, shares.size());
        if (made) shares.emplace_back(target, std::vector<std::size_t>());
        shares[found->second].second.push_back(i);
    }
    for (auto& share : shares)
        std::stable_sort(share.second.begin(), share.second.end(), less);
    // Merged into the folder's other children (folders, mostly), after those that compare equal.
    for (const auto& [folder, order] : shares) {
        ObjectArray& children = folder->getChildren();
        // A container lists thousands at once: room for all of them, with none of growing's spare half.
        (void)children.reserve(children.count() + static_cast<std::int32_t>(order.size()));
        std::int32_t at = 0;
        for (std::size_t i : order) {
            BrowserNode* node = nodes[i];
            while (at < children.count() && children.at(at)->compare(*node) <= 0)
                at++;
            if (!children.insertAt(at, node)) children.add(node);
            at++;
        }
    }
}

bool SortedNode::addSortedNode(BrowserNode* node, Browser* browser) {
    TZ_ASSERT_MAIN_THREAD();
    if (!node) return false;
    if (!populated) {
        node->release(); // it appears when the content is built
        return false;
    }
    FolderNode* folder = getSortFolderFor(node);
    if (!browser) return true;
    const std::int32_t index = folder->getChildren().index(node);
    node->retain(); // the reference insertNode consumes
    return browser->getNodeTree().insertNode(folder, node, index);
}

void SortedNode::removeSortedNode(BrowserNode* node, Browser* browser) {
    TZ_ASSERT_MAIN_THREAD();
    FolderNode* folder = node ? FolderNode::cast(node->getParent()) : nullptr;
    if (!folder) return;
    fillFolders.clear(); // the folders it leaves empty go with it
    // Climb while the folder holds nothing but the node: an emptied chain of sort folders goes with it.
    while (folder != this && folder->getChildren().count() == 1 && folder->getChildren().at(0) == node &&
           FolderNode::cast(folder->getParent())) {
        auto* sortFolder =
            folder->canCast(SortFolderNode::typeInfo) ? static_cast<SortFolderNode*>(folder) : nullptr;
        if (!sortFolder || !canRemoveSortFolder(sortFolder)) break;
        node = folder;
        folder = FolderNode::cast(folder->getParent());
    }
    ObjectRef<BrowserNode> keep(node);
    if (!folder->getChildren().remove(node)) return;
    node->setParent(nullptr);
    if (browser) browser->removeNode(node); // its items leave the views before it goes
    node->release();                        // the folder's reference
}

void SortedNode::createFolders(const std::vector<String>& paths) {
    TZ_ASSERT_MAIN_THREAD();
    if (!sorter) return;
    for (const String& path : paths) {
        const std::int32_t slash = path.find(String("/"), true, true);
        const String last = slash < 0 ? path : path.subString(slash + 1);
        if (!last.isEmpty()) findOrCreateSortFolder(path);
    }
}

// ---- SortFolderNode --------------------------------------------------------------------------------------

std::int32_t SortFolderNode::compare(const Object& other) const {
    if (other.canCast(SortFolderNode::typeInfo))
        return ListViewItem::getTitle().compare(
            static_cast<const SortFolderNode&>(other).ListViewItem::getTitle(), IString::kSortingOrder);
    if (&other == this) return 0;
    return -other.compare(*this);
}

IImage* SortFolderNode::getIcon() const {
    if (IImage* icon = FolderNode::getIcon()) return icon;
    return FileIcons::instance().getFolderIcon(false);
}

const char* SortFolderNode::getKind() const {
    TZ_ASSERT_MAIN_THREAD();
    for (BrowserNode* up = getParent(); up; up = up->getParent())
        if (up->canCast(SortedNode::typeInfo)) return static_cast<SortedNode*>(up)->folderItemType.str();
    return "";
}

void SortFolderNode::removeNode(BrowserNode* child) {
    FolderNode::removeNode(child);
    if (!getChildren().isEmpty()) return;
    for (BrowserNode* up = getParent(); up; up = up->getParent())
        if (up->canCast(SortedNode::typeInfo)) {
            if (Browser* browser = up->getBrowser())
                static_cast<SortedNode*>(up)->removeSortedNode(this, browser);
            return;
        }
}

// ---- CustomSortFolderNode --------------------------------------------------------------------------------

std::int32_t CustomSortFolderNode::compare(const Object& other) const {
    if (!other.canCast(CustomSortFolderNode::typeInfo)) return &other == this ? 0 : -1;
    return getTitle().compare(static_cast<const CustomSortFolderNode&>(other).getTitle(),
                              IString::kSortingOrder);
}

void CustomSortFolderNode::appendSortPath(String& path) const {
    if (BrowserNode* parent = getParent(); parent && parent->canCast(CustomSortFolderNode::typeInfo)) {
        static_cast<CustomSortFolderNode*>(parent)->appendSortPath(path);
        path.append(String("/"));
    }
    path.append(name);
}

String CustomSortFolderNode::getSortPath() const {
    String path;
    appendSortPath(path);
    return path;
}

bool CustomSortFolderNode::movedFolderPath(String& oldPath, String& newPath, const String& target) const {
    appendSortPath(oldPath);
    String below = oldPath;
    below.append(String("/"));
    if (target == oldPath || target.startsWith(below)) return false; // not into itself or below it
    const std::int32_t slash = oldPath.find(String("/"), true, true);
    const String own = slash < 0 ? oldPath : oldPath.subString(slash + 1);
    newPath = target;
    if (!target.isEmpty()) newPath.append(String("/"));
    newPath.append(own);
    return !(newPath == oldPath);
}

BrowserNode* CustomSortFolderNode::revealSubFolder(const String& subName) {
    Browser* browser = getBrowser();
    if (!browser) return nullptr;
    MutableCString path;
    browser->makeNodePath(path, this);
    path.append("/");
    path.appendString(subName, kEncodingUTF8);
    BrowserNode* node = browser->findNodeByPath(path, true, true);
    if (browser->isListMode())
        browser->selectNodeInList(node);
    else
        browser->setFocusNode(node, true);
    return node;
}

tresult CustomSortFolderNode::appendContextMenu(IContextMenu* menu, Container*) {
    appendDialogCommand(menu, "Browser", "New Folder", newFolderTitle.get());
    appendDialogCommand(menu, "Browser", "Rename File", renameFolderTitle.get());
    appendDialogCommand(menu, "Edit", "Delete", deleteFolderTitle.get());
    return 1;
}

bool CustomSortFolderNode::interpretCommand(const CommandRequest& command, Container*) {
    if (std::strcmp(command.getCategory(), "Browser") != 0) return false;
    if (std::strcmp(command.getName(), "New Folder") == 0) return newFolder(command.checkOnly);
    if (std::strcmp(command.getName(), "Rename File") == 0) {
        // Offered even without a renamer.
        if (command.checkOnly) return true;
        ObjectRef<CustomSortFolderNode> keep(this); // a rename rebuilds the tree around the folder
        if (SortFolderRenamer* renamer = createRenamer()) {
            (void)renamer->runDialog(renameTitle.get());
            renamer->release();
        }
        return true;
    }
    return false;
}

String CustomSortFolderNode::removalQuestion(const std::vector<String>& titles) {
    String text(titles.size() == 1 ? removeFolderQuestion.get() : removeFoldersQuestion.get());
    text.append(String("\n\n"));
    for (std::size_t i = 0; i < titles.size() && i < 20; i++) {
        if (i > 0) text.append(String("\n"));
        text.append(titles[i]);
    }
    if (titles.size() > 20) text.append(String("\n..."));
    return text;
}

std::int32_t CustomSortFolderNode::askRemoval(const String& question) {
    ObjectRef<IAlertBox> alert = AlertBox::create();
    if (!alert) return 1; // no question can be asked: nothing is removed
    alert->initializeQuestion(question.getText(), 0);
    return alert->runModal();
}

bool CustomSortFolderNode::removeNodes(NodeRemover& remover) {
    std::vector<CustomSortFolderNode*> folders;
    for (Object* node : remover.getPending())
        if (node->canCast(CustomSortFolderNode::typeInfo)) {
            if (remover.isCheckOnly()) return true;
            folders.push_back(static_cast<CustomSortFolderNode*>(node));
        }
    if (folders.empty()) return false;
    std::vector<String> titles;
    for (CustomSortFolderNode* folder : folders)
        titles.push_back(folder->getTitle());
    if (askRemoval(removalQuestion(titles)) == 0) {
        removeFolders(remover, folders);
    } else {
        for (CustomSortFolderNode* folder : folders)
            remover.setHandled(folder);
    }
    return true;
}

namespace {
bool runNewFolderDialog(String& name) {
    return runTextDialog(name, "Name", createFolderTitle.get(), "NewFolder", IDialogBuilder::kModelessDialog);
}
} // namespace

bool (*CustomSortFolderNode::askFolderName)(String& name) = &runNewFolderDialog;

bool CustomSortFolderNode::askNewFolderPath(String& path, BrowserNode* node,
                                            const ClassDescription& folderClass) {
    CustomSortFolderNode* target = nullptr;
    if (node && node->canCast(CustomSortFolderNode::typeInfo))
        target = static_cast<CustomSortFolderNode*>(node);
    else if (node && node->getParent() && node->getParent()->canCast(CustomSortFolderNode::typeInfo))
        target = static_cast<CustomSortFolderNode*>(node->getParent());
    String name;
    if (!askFolderName || !askFolderName(name)) return false;
    // The name joins the sort path as one element: "a/b", "x/", "." or ".." would make other folders.
    if (!isValidFolderName(name)) return false;
    if (target && target->canCast(folderClass)) {
        target->appendSortPath(path);
        if (!path.isEmpty()) path.append(String("/"));
    }
    path.append(name);
    return true;
}

bool CustomSortFolderNode::isValidFolderName(const String& typed) {
    // A name joins its parent's sort path as one element: no separator, no relative step.
    return !typed.isEmpty() && !(typed == ".") && !(typed == "..") && typed.find(String("/")) < 0;
}

} // namespace tz

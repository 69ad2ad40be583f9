/*
 * Shows a list of folders as rows and changes it on request. A folder arrives either from the
 * selector dialog started by a parameter change or from a drop on the rows; after a check that may
 * question the user it goes into the PathList. The model keeps no copy of the rows: it reads them
 * from the list each time, observes the list and passes its change message on to its own
 * observers. Focusing a row stores its number, which the remove parameter uses later. The work is
 * bound to the main thread.
 */
#include "framework/controls/pathlist/PathListComponent.h"

#include "foundation/objects/core/ApplicationHooks.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/paths/FolderSelector.h"
#include "platform/gui/services/Alerts.h"
#include "platform/gui/views/DragDrop.h"
#include "platform/system/files/Volumes.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

#include <mutex>
#include <string>

namespace tz {

DEFINE_CLASS(PathListComponent, Component, "PathListComponent");

namespace {

// This text is also the key handed to the translator, so rewording it cuts it off from existing
// translations. The display form of the folder replaces %(1).
const char kVolumeRootQuestion[] =
    "Searching the root folder of a volume might be very slow.\n\nDo you really want to add %(1)?";

// Returned by reference so that the setter and confirmFolder share one function object. It starts
// out empty, which makes confirmFolder use isVolumeRoot.
PathListComponent::VolumeRootTest& volumeRootTest() TZ_REQUIRES(theMainThread) {
    static PathListComponent::VolumeRootTest test TZ_GUARDED_BY(theMainThread);
    return test;
}

// Falls back to the given text when there is no translator or it does not report a translation, so
// the question still has its wording.
String translated(const char* text) {
    String out;
    if (ITranslator* translator = getTranslator())
        if (translator->translate(out, "PathList", text) == ITranslator::kTranslated) return out;
    return String::fromUTF8(text);
}

/** "/" or a mount point of the local file system; for other protocols, the root of the location. */
bool isVolumeRoot(const Url& folder) {
    if (!folder.getProtocol().equals(String(Url::kFileProtocol))) return folder.isRootPath();
    std::string buffer(4096, '\0');
    // The root's path is empty, which the conversion does not write.
    if (!folder.toPosixPath(buffer.data(), static_cast<std::int32_t>(buffer.size())))
        return folder.isRootPath();
    return ZorvIsVolumeRoot(buffer.c_str());
}

/** Calls visit for each dragged item: a list of items, or one item. */
template <class Visit>
void forEachDraggedItem(IUnknown* data, Visit visit) {
    if (!data) return;
    if (ObjectRef<IDragItems> items = adoptRef(tz::queryInterface<IDragItems>(data))) {
        for (std::int32_t index = 0; index < items->countItems(); ++index)
            if (IUnknown* item = items->getItem(index)) visit(item);
        // Without this return a container would also be visited as if it were an item itself.
        return;
    }
    visit(data);
}

} // namespace

void registerPathListClasses() {
    TZ_ASSERT_MAIN_THREAD();
    static std::once_flag once;
    std::call_once(once, [] { ClassDescription::Initializer(PathListComponent::typeInfo).registerClass(); });
}

// ---- PathListModel -------------------------------------------------------------------------------------

PathListModel::~PathListModel() {
    // The list is shared and may outlive this model; it must not keep an observer that is gone.
    if (list) list->removeObserver(this);
    // Cleared before the signal, so an observer that asks for the item count in response gets 0.
    list = nullptr;
    signalChanged();
}

// The old list is left before the new one is joined. Setting the same list again therefore ends
// with one registration, not two.
void PathListModel::setPathList(PathList* newList) {
    if (list) list->removeObserver(this);
    list.assign(newList);
    if (list) list->addObserver(this);
    signalChanged();
}

std::int32_t PathListModel::getItemCount() {
    TZ_ASSERT_MAIN_THREAD();
    return list ? list->count() : 0;
}

bool PathListModel::getItemTitle(String& title, const ItemIndex& item) {
    TZ_ASSERT_MAIN_THREAD();
    if (!list || item.kind != ItemIndex::kRow) return false;
    const Url* path = list->at(static_cast<std::int32_t>(item.getRow()));
    return path && path->toDisplayString(title, 1);
}

bool PathListModel::itemFocused(const ItemIndex& item) {
    TZ_ASSERT_MAIN_THREAD();
    // A focus on anything but a row stores -1, which paramChanged takes as nothing to remove.
    selectedRow = item.kind == ItemIndex::kRow ? static_cast<std::int32_t>(item.getRow()) : -1;
    return true;
}

bool PathListModel::removeItem(const ItemIndex& item) {
    TZ_ASSERT_MAIN_THREAD();
    if (!list || item.kind != ItemIndex::kRow) return false;
    return list->removePathAt(static_cast<std::int32_t>(item.getRow()));
}

// One location among the dragged items is enough; items of other kinds do not spoil the drop, as
// itemOperation22 skips them.
bool PathListModel::itemOperation21(const ItemIndex& data) {
    if (data.kind != ItemIndex::kObject) return false;
    bool any = false;
    forEachDraggedItem(data.getObject(), [&any](IUnknown* item) {
        ObjectRef<IUrl> url = adoptRef(tz::queryInterface<IUrl>(item));
        any = any || url;
    });
    return any;
}

bool PathListModel::itemOperation22(const ItemIndex& data) {
    TZ_ASSERT_MAIN_THREAD();
    if (!list || data.kind != ItemIndex::kObject) return false;
    bool added = false;
    forEachDraggedItem(data.getObject(), [this, &added](IUnknown* item) {
        TZ_ASSERT_MAIN_THREAD();
        ObjectRef<IUrl> url = adoptRef(tz::queryInterface<IUrl>(item));
        if (!url) return;
        // A copy, so that ascending from a file to its folder leaves the dragged object unchanged.
        Url folder(*url);
        if (folder.getType() == Url::kFile) folder.ascend();
        // A check that was set replaces confirmFolder altogether, including its question about
        // volume roots. A refusal skips this item and the remaining ones are still tried.
        if (addCheck ? !addCheck(folder) : !PathListComponent::confirmFolder(folder)) return;
        // addPath has to stand on the left: with the operands swapped, || would stop at an earlier
        // success and the second and later folders would not be added.
        added = list->addPath(folder) || added;
    });
    return added;
}

void PathListModel::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    if (list && isSameObject(subject, list->asUnknown()) && message.getID() == MessageID::kChanged) {
        signalChanged();
        return;
    }
    ItemModel::notify(subject, message);
}

// ---- PathListComponent ---------------------------------------------------------------------------------

PathListComponent::PathListComponent(const String& name)
    : Component(name.isEmpty() ? String("PathList") : name), model(makeRef<PathListModel>()) {
    // The tags given here are what paramChanged tells the two parameters apart by.
    getParams().addParam("addPath", kAddPathTag);
    getParams().addParam("removePath", kRemovePathTag);
    addObject("pathList", model->asUnknown());
}

// The copy shares the model instead of duplicating it, so a clone shows the same list and has the
// same selected row and add check.
PathListComponent::PathListComponent(const PathListComponent& other) : Component(other), model(other.model) {}

void PathListComponent::setVolumeRootTest(VolumeRootTest test) {
    TZ_ASSERT_MAIN_THREAD();
    volumeRootTest() = std::move(test);
}

bool PathListComponent::confirmFolder(const Url& folder) {
    TZ_ASSERT_MAIN_THREAD();
    const bool root = volumeRootTest() ? volumeRootTest()(folder) : isVolumeRoot(folder);
    if (!root) return true;
    String shown;
    folder.toDisplayString(shown, 1);
    String question;
    question.appendFormat(translated(kVolumeRootQuestion), Variant(shown));
    ObjectRef<IAlertBox> box = AlertBox::create();
    // Without a box nobody can agree, so the folder is refused.
    if (!box) return false;
    box->initializeQuestion(question.getText(), IAlertBox::kYesNo);
    // The result 0 counts as agreement; any other keeps the folder out.
    return box->runModal() == 0;
}

bool PathListComponent::paramChanged(IParameter* parameter) {
    TZ_ASSERT_MAIN_THREAD();
    if (!parameter) return true;
    if (parameter->getTag() == kAddPathTag) {
        void* out = nullptr;
        if (ZorvGetPlugInManager().createInstance(kFolderSelectorClass, IFolderSelector::iid, &out) !=
                kResultOk ||
            !out)
            return true;
        ObjectRef<IFolderSelector> dialog = adoptRef(static_cast<IFolderSelector*>(out));
        if (!dialog->run(String().getText())) return true;
        Url folder;
        if (!folder.fromPosixPath(dialog->getFolder(), Url::kFolder)) return true;
        // The list is looked up before confirmFolder, so that no question appears when there is
        // nothing to add to.
        if (PathList* list = model->getPathList())
            if (confirmFolder(folder)) list->addPath(folder);
    } else if (parameter->getTag() == kRemovePathTag) {
        if (PathList* list = model->getPathList())
            if (model->getSelectedRow() >= 0) list->removePathAt(model->getSelectedRow());
    }
    return true;
}

} // namespace tz

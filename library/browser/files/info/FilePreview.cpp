/*
 * Keeps a location with an optional icon and title, and turns every change of them into one pass
 * through updatePreview. That pass looks up the component now shown and either hands it the new
 * location or drops its view and has the registry make another. The result goes to the frame as a
 * child view, to two text parameters, or to both. The frame belongs to whoever asked for it, so it
 * is only observed, and its "destroyed" message clears the pointers to it. Everything runs on the
 * main thread.
 */
#include "library/browser/files/info/FilePreview.h"

#include "foundation/objects/messages/Message.h"
#include "foundation/objects/text/TranslatedString.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/gui/UserControl.h"
#include "framework/controls/itemviews/LayoutViews.h"
#include "library/browser/files/info/FileInfo.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/threads/MainThread.h"
#include "platform/uibase/Image.h"

#include <cstring>

namespace tz {
namespace {

BEGIN_TRANSLATIONS("FileInfo");
TranslatedString fileInformation("File information");
END_TRANSLATIONS;

} // namespace

DEFINE_CLASS(FilePreviewComponent, Component, "FilePreviewComponent");

String FilePreviewComponent::textTitle() { return fileInformation.get(); }

// A null scope counts as empty and gives "Zorv" too.
FilePreviewComponent::FilePreviewComponent(const String& name, const char* scope)
    : Component(name), formScope(scope && *scope ? scope : "Zorv") {
    TZ_ASSERT_MAIN_THREAD();
    getParams().addString("fileInfo1", kFileInfo1);
    getParams().addString("fileInfo2", kFileInfo2);
    fileSystemSink.subscribe();
}

// The frame pointers stay null, so the copy never observes or detaches the original's frame. It
// needs its own subscription to hear "ReleaseFile".
FilePreviewComponent::FilePreviewComponent(const FilePreviewComponent& other)
    : Component(other), formScope(other.formScope), location(other.location), icon(other.icon),
      title(other.title), textMode(other.textMode), infoComponent(other.infoComponent) {
    fileSystemSink.subscribe();
}

FilePreviewComponent::~FilePreviewComponent() {
    fileSystemSink.unsubscribe();
    if (frame) detachFrame();
}

IView* FilePreviewComponent::makeView(const char* name, const Variant&, const Rect& bounds) {
    TZ_ASSERT_MAIN_THREAD();
    if (!name || std::strcmp(name, "FileInfoFrame") != 0) return nullptr;
    // Runs before the view exists, so it is called even when creation then fails and null is
    // returned.
    onFrameCreating();
    ObjectRef<IView> made = createView(Frame::kClassID);
    if (!made) return nullptr;
    UserControl::setupView(*made, bounds, 0, 0, String());
    if (frame) detachFrame(); // a preview shows in one frame at a time
    frame = made.get();
    // Kept without a reference: a view that is going must not be asked for a face again.
    if (auto subject = adoptRef(tz::queryInterface<ISubject>(frame))) frameSubject = subject.get();
    if (frameSubject) frameSubject->addObserver(this);
    updatePreview();
    return made.detach();
}

// The observer goes first, while frameSubject still points at the frame. infoComponent is left
// alone.
void FilePreviewComponent::detachFrame() {
    if (frameSubject) frameSubject->removeObserver(this);
    frameSubject = nullptr;
    frame = nullptr;
}

void FilePreviewComponent::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    const char* id = message.getID().str();
    if (frame && subject && subject == frameSubject && std::strcmp(id, MessageID::kDestroyed) == 0) {
        detachFrame();
        onFrameGone();
        onInfoComponentChanged(nullptr, true);
        return;
    }
    if (std::strcmp(id, "ReleaseFile") == 0) {
        // The message ends here even without a usable Url; it is not passed to the base class.
        if (message.getArgCount() > 0)
            if (auto* released = unknown_cast<Url>(message.getArg(0).asUnknown())) releaseFile(*released);
        return;
    }
    Component::notify(subject, message);
}

void FilePreviewComponent::setFile(const Url& newLocation, IImage* newIcon, const String& newTitle) {
    TZ_ASSERT_MAIN_THREAD();
    location.assign(newLocation);
    icon.assign(newIcon);
    title = newTitle;
    updatePreview();
}

void FilePreviewComponent::attachTextDisplay(IFileInfoTextDisplay* display) {
    TZ_ASSERT_MAIN_THREAD();
    // Set even for a null display, and nothing in this class turns it off again. Attaching writes
    // no text itself; updatePreview fills the two lines.
    textMode = true;
    if (!display) return;
    display->setTitle(textTitle());
    display->addParameter(getParams().findParameterByTag(kFileInfo1));
    display->addParameter(getParams().findParameterByTag(kFileInfo2));
    display->finish();
}

// Gives no new reference. Without text mode an empty frame answers null, so a new frame gets a
// fresh component and view although infoComponent may still be set.
IFileInfoComponent* FilePreviewComponent::currentComponent() const {
    if (textMode) return infoComponent.get();
    IView* shown = frame && frame->countChildren() > 0 ? frame->getChild(0) : nullptr;
    if (!shown) return nullptr;
    auto host = adoptRef(tz::queryInterface<IViewControllerHost>(shown));
    IViewController* controller = host ? host->getController() : nullptr;
    if (auto component = adoptRef(tz::queryInterface<IFileInfoComponent>(controller)))
        return component.get(); // the view keeps its controller
    // A form made for a component names no controller: the view shown is the one made for the component kept.
    return infoComponent.get();
}

void FilePreviewComponent::updatePreview() {
    TZ_ASSERT_MAIN_THREAD();
    if (!textMode && !frame) return;
    ObjectRef<IFileInfoComponent> component(currentComponent());
    auto* object = component ? unknown_cast<Object>(component.get()) : nullptr;
    // An empty location shows nothing, even where a component would take it.
    if (component && !location.isEmpty() && !component->isGeneric() && reuseInfoComponent(component.get())) {
        if (object) object->signal(*makeRef<Message>(MutableCString(MessageID::kPropertyChanged)));
    } else {
        if (frame)
            while (frame->countChildren() > 0)
                frame->removeChild(frame->getChild(0));
        component = adoptRef(createInfoComponent());
        auto provider = adoptRef(tz::queryInterface<IViewProvider>(component.get()));
        if (provider && frame) {
            const Rect size = frame->getSize();
            if (ObjectRef<IView> view = adoptRef(provider->makeView("FileInfo", Variant(0), Rect()))) {
                // Children are placed relative to the frame: a frame 300 wide and 120 high gives
                // (0, 0, 300, 120), wherever it lies in its parent.
                view->setSize(Rect(0, 0, size.width(), size.height()), kSizeAnnounce);
                frame->addChild(view.get());
            }
        }
    }
    // During this call getInfoComponent still answers the previous component.
    onInfoComponentChanged(component.get(), true);
    infoComponent = component; // kept in both modes: a frame that goes must not end it mid-update
    if (textMode) {
        String line1, line2;
        if (component) {
            // A refused line is blanked, and without a component both are, so no text of the last
            // location remains.
            if (!component->getInfoText(line1, "fileInfo1")) line1 = String();
            if (!component->getInfoText(line2, "fileInfo2")) line2 = String();
        }
        if (IParameter* p = getParams().findParameterByTag(kFileInfo1)) p->setValue(Variant(line1), false);
        if (IParameter* p = getParams().findParameterByTag(kFileInfo2)) p->setValue(Variant(line2), false);
    }
}

IFileInfoComponent* FilePreviewComponent::createInfoComponent() {
    TZ_ASSERT_MAIN_THREAD();
    if (location.isEmpty()) return nullptr;
    IFileInfoComponent* component = FileInfoRegistry::instance().createInfo(location);
    if (!component) return nullptr;
    component->setIconAndTitle(icon.get(), title);
    // Must come before makeView, which builds the form name from the scope, such as
    // "Zorv/StandardFileInfo". Components of other classes have no scope to set.
    if (auto* info = unknown_cast<FileInfoComponent>(component)) info->setFormScope(formScope);
    return component;
}

bool FilePreviewComponent::reuseInfoComponent(IFileInfoComponent* component) {
    TZ_ASSERT_MAIN_THREAD();
    if (!component || !component->setFile(location)) return false;
    component->setIconAndTitle(icon.get(), title);
    return true;
}

void FilePreviewComponent::releaseFile(const Url& released) {
    TZ_ASSERT_MAIN_THREAD();
    // Going through setFile with an empty location also removes the view and drops the reference
    // to the component.
    if (location.isEqual(released)) setFile(Url(), nullptr, String());
}

} // namespace tz

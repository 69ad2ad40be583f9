// FilePreviewComponent: information about one location, normally the node focused in a file browser. It
// shows the "FileInfo" view of the file-information component the registry gives for the location inside
// its "FileInfoFrame", reusing the component for the next location when the component agrees; in text
// mode it publishes two short lines ("fileInfo1", "fileInfo2") instead.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/components/Component.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Result.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>

namespace tz {

class IFileInfoComponent;
class IImage;
class IParameter;

/** A display of plain text lines that a preview in text mode fills. */
class IFileInfoTextDisplay : public IUnknown {
public:
    virtual void setTitle(const String& title) = 0;
    virtual void finish() = 0;
    /** parameter is not retained beyond the call unless the display keeps it. */
    virtual void addParameter(IParameter* parameter) = 0;

protected:
    ~IFileInfoTextDisplay() = default;
};

/** Main thread only. */
class FilePreviewComponent : public Component {
    DECLARE_CLASS(FilePreviewComponent, Component)
public:
    static constexpr std::int32_t kFileInfo1 = static_cast<std::int32_t>(fourCC("Inf1"));
    static constexpr std::int32_t kFileInfo2 = static_cast<std::int32_t>(fourCC("Inf2"));

    /** An empty scope is "Zorv". Subscribes to "Zorv.FileSystem". */
    explicit FilePreviewComponent(const String& name = String(), const char* formScope = "");
    /** Copies the location, icon, title, text mode and scope and shares the component; no frame. */
    FilePreviewComponent(const FilePreviewComponent& other);
    ~FilePreviewComponent() override;

    Object* clone() const override { return new FilePreviewComponent(*this); }

    /** "FileInfoFrame": a new frame view (owned by the caller), filled at once. */
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;
    /** The frame's "destroyed"; "ReleaseFile" on "Zorv.FileSystem". */
    void notify(ISubject* subject, IMessage& message) override;

    // The preview's own operations, in this order.
    /** Keeps the three and updates the preview. */
    virtual void setFile(const Url& location, IImage* icon, const String& title);
    /** Text mode: the display gets the title "File information" and the two lines. */
    virtual void attachTextDisplay(IFileInfoTextDisplay* display);
    /** The registry's component for the location with icon, title and scope; null for an empty location.
        A new reference. */
    virtual IFileInfoComponent* createInfoComponent();
    /** Whether component takes the location (it is given icon and title then). */
    virtual bool reuseInfoComponent(IFileInfoComponent* component);
    virtual void onFrameCreating() {}
    virtual void onFrameGone() {}
    virtual void onInfoComponentChanged(IFileInfoComponent* /*component*/, bool /*flag*/) {}
    /** Clears the preview when it shows location. */
    virtual void releaseFile(const Url& location);

    void updatePreview();

    const Url& getLocation() const TZ_REQUIRES(theMainThread) { return location; }
    const String& getPreviewTitle() const TZ_REQUIRES(theMainThread) { return title; }
    IView* getFrame() const TZ_REQUIRES(theMainThread) { return frame; }
    /** The component shown last (no new reference), or null. */
    IFileInfoComponent* getInfoComponent() const TZ_REQUIRES(theMainThread) { return infoComponent.get(); }
    const MutableCString& getFormScope() const TZ_REQUIRES(theMainThread) { return formScope; }
    bool isTextMode() const TZ_REQUIRES(theMainThread) { return textMode; }

    /** The localized title of the text mode (table "FileInfo"). */
    static String textTitle();

private:
    /** Stops observing the frame and forgets it. */
    void detachFrame() TZ_REQUIRES(theMainThread);
    IFileInfoComponent* currentComponent() const TZ_REQUIRES(theMainThread);

    MutableCString formScope TZ_GUARDED_BY(theMainThread);
    Url location TZ_GUARDED_BY(theMainThread);
    ObjectRef<IImage> icon TZ_GUARDED_BY(theMainThread);
    String title TZ_GUARDED_BY(theMainThread);
    IView* frame TZ_GUARDED_BY(theMainThread) = nullptr; // the caller owns it; observed until "destroyed"
    ISubject* frameSubject TZ_GUARDED_BY(theMainThread) = nullptr; // the frame's subject face, not counted
    bool textMode TZ_GUARDED_BY(theMainThread) = false;
    ObjectRef<IFileInfoComponent> infoComponent TZ_GUARDED_BY(theMainThread);
    NamedSubscription fileSystemSink{"Zorv.FileSystem", this};
};

} // namespace tz

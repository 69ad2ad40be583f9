// PlugInFileInfo: a plug-in class ("class://{UID}") shown by its name, category, vendor, website,
// description and whether the user made it a favourite.
#pragma once

#include "foundation/objects/messages/NamedSubject.h"
#include "library/browser/files/info/FileInfo.h"
#include "platform/base/UID.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

/** Main thread only. Listens to "Zorv.PlugIns" while it lives. */
class PlugInFileInfo : public FileInfoComponent {
    DECLARE_CLASS(PlugInFileInfo, FileInfoComponent)
public:
    enum Tags : std::int32_t {
        kName = 100,
        kCategory,
        kVendor,
        kWebsite,
        kHasWebsite,
        kIsFavorite,
        kDescription,
        kHasDescription
    };
    static constexpr const char* kClassProtocol = "class";

    PlugInFileInfo();
    /** Copies the class shown; subscribes on its own. */
    PlugInFileInfo(const PlugInFileInfo& other);
    ~PlugInFileInfo() override;

    Object* clone() const override { return new PlugInFileInfo(*this); }

    /** "ClassCategoryChanged" and "PluginPresentationChanged": the favourite asked again. */
    void notify(ISubject* subject, IMessage& message) override;

    /** False unless the plug-in manager describes the class the location names. */
    bool setFile(const Url& location) override;

    const UID& getClassId() const { return classId; }

    /** The class a location of protocol "class" names (its host, else its path); false for any other. */
    static bool classOf(const Url& location, UID& out);

private:
    void updateFavorite() TZ_REQUIRES(theMainThread);

    UID classId TZ_GUARDED_BY(theMainThread);
    NamedSubscription pluginSink;
};

/** The plug-in factory: locations of protocol "class" only. Class locations are no files, so it does not
    ask for the location test. */
FileInfoFactory* makePlugInFileInfoFactory();

} // namespace tz

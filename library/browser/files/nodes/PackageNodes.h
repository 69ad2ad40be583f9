// The roots of a file browser and its view into packages: the list of volumes, one volume, the list of
// mounted packages, the user's content folder, and a package file that can be opened as a folder or
// extracted next to itself.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "library/browser/files/nodes/FileNode.h"
#include "platform/system/packages/Package.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>

namespace tz {

class TranslatedString;

/** A folder titled by a translated text whose untranslated key names it in browser paths, so that paths
    stay the same in every language. No class record of its own. */
class TitledDirectoryNode : public DirectoryNode {
public:
    explicit TitledDirectoryNode(const Url* location);
    TitledDirectoryNode(const TitledDirectoryNode& other) = default;

    Object* clone() const override { return new TitledDirectoryNode(*this); }

    /** The title becomes text (a key, untranslated here) and titleKey the key. */
    void setLocalizedTitle(const char* text) override;
    /** titleKey when set, else the title; "/" becomes "\"; false when empty. */
    bool getPathName(MutableCString& name) const override;

    /** The title from a translated text, its source text as the key. */
    void setTranslatedTitle(TranslatedString& text);
    const char* getTitleKey() const TZ_REQUIRES(theMainThread) { return titleKey; }

private:
    const char* titleKey TZ_GUARDED_BY(theMainThread) = nullptr; // static text
};

/** The volumes of the machine ("file:///"): its mounts but the kernel's own views. */
class VolumeListNode : public TitledDirectoryNode {
    DECLARE_CLASS(VolumeListNode, DirectoryNode)
public:
    VolumeListNode();
    VolumeListNode(const VolumeListNode& other) = default;
    Object* clone() const override { return new VolumeListNode(*this); }

    IImage* getIcon() const override;
    IUnknown* asObject() const override { return nullptr; }
    bool isHiddenFile(const Url&) const override { return false; }
    BrowserNode* createChildNode(const Url& url) const override;
    /** The mount points, in byte order, as folders. */
    std::unique_ptr<FileIterator> newIterator(std::int32_t mode) const override;
};

/** One volume, titled by its label or kind. */
class VolumeNode : public DirectoryNode {
    DECLARE_CLASS(VolumeNode, DirectoryNode)
public:
    explicit VolumeNode(const Url* location = nullptr, BrowserNode* parent = nullptr,
                        IUrlFilter* filter = nullptr);
    VolumeNode(const VolumeNode& other) = default;
    Object* clone() const override { return new VolumeNode(*this); }

    /** Volumes by path; otherwise BrowserNode's. */
    std::int32_t compare(const Object& other) const override;
    /** "VolumeIcon:" + volume name in the browser's theme, else the provider's icon of the kind; once. */
    IImage* getIcon() const override;
    IUnknown* asObject() const override { return nullptr; }
    bool hasSubNodes() const override {
        TZ_ASSERT_MAIN_THREAD();
        return !isEmpty();
    }
    bool getPathName(MutableCString& name) const override;

    std::int32_t getVolumeKind() const { return kind; }
    const String& getVolumeName() const { return volumeName; }
    const MutableCString& getVolumePathName() const { return pathName; }

protected:
    std::int32_t kind = 0;
    String volumeName;
    MutableCString pathName;
};

/** A mounted package as a volume. */
class PackageVolumeNode : public VolumeNode {
    DECLARE_CLASS(PackageVolumeNode, VolumeNode)
public:
    using VolumeNode::VolumeNode;
    PackageVolumeNode(const PackageVolumeNode& other) = default;
    Object* clone() const override { return new PackageVolumeNode(*this); }

    /** Package volumes by volume name, then title; a volume by path. */
    std::int32_t compare(const Object& other) const override;
    /** Under a root that inserts package files: the package's file (a new Url object). Else null. */
    IUnknown* asObject() const override;
};

/** The mounted packages ("package:///"). Asks the package handler to rescan before a refresh and follows
    its change signal, guarded against the re-entry a synchronous rescan causes. */
class PackageRootNode : public TitledDirectoryNode {
    DECLARE_CLASS(PackageRootNode, DirectoryNode)
public:
    static constexpr const char* kChannel = "Zorv.PackageHandler";

    explicit PackageRootNode(const String& volumeFilter = String());
    /** A subscription of its own. */
    PackageRootNode(const PackageRootNode& other);
    ~PackageRootNode() override;
    Object* clone() const override { return new PackageRootNode(*this); }

    IUnknown* asObject() const override { return nullptr; }
    /** "RescanPackages" on the channel, unless rescanning; true. */
    bool refresh(bool keepExpansion) override;
    BrowserNode* createChildNode(const Url& url) const override;
    /** The mounted packages; with a volume filter only those whose volume name equals it. */
    std::unique_ptr<FileIterator> newIterator(std::int32_t mode) const override;
    /** "PackagesChanged": the browser refreshes the node, unless rescanning. */
    void notify(ISubject* subject, IMessage& message) override;

    bool insertPackageFiles TZ_GUARDED_BY(theMainThread) = false;
    const String& getVolumeFilter() const { return volumeFilter; }

private:
    String volumeFilter;
    NamedSubscription subscription{kChannel, this};
    bool rescanning TZ_GUARDED_BY(theMainThread) = false;
};

/** The user's content folder, which the system can move. */
class UserContentNode : public TitledDirectoryNode {
    DECLARE_CLASS(UserContentNode, DirectoryNode)
public:
    UserContentNode();
    UserContentNode(const UserContentNode& other);
    ~UserContentNode() override;
    Object* clone() const override { return new UserContentNode(*this); }

    IUnknown* asObject() const override { return nullptr; }
    /** "ContentLocationChanged": the location again, then the browser refreshes the node. */
    void notify(ISubject* subject, IMessage& message) override;

private:
    void updateLocation() TZ_REQUIRES(theMainThread);

    NamedSubscription subscription{"Zorv.SystemInformation", this};
};

/** A package file in a folder: shown as a file, or mounted and listed as a folder; it can be extracted
    next to itself. The settings section "PackageNode" keeps the packages whose contents are shown. */
class PackageNode : public DirectoryNode {
    DECLARE_CLASS(PackageNode, DirectoryNode)
public:
    PackageNode();
    /** Starts without a mounted package and without subscription. */
    PackageNode(const PackageNode& other);
    /** Closes the package. */
    ~PackageNode() override;
    Object* clone() const override { return new PackageNode(*this); }

    const char* getKind() const override { return ""; }
    bool isFolder() const override { return false; }
    bool hasSubNodes() const override {
        TZ_ASSERT_MAIN_THREAD();
        return contentsShown;
    }
    /** The extraction, else the shell. */
    bool open(std::int32_t flags) override;
    /** "Show Package Contents", "Extract Here", then the folder's commands. */
    bool interpretCommand(const CommandRequest& command, Container* selection) override;
    using BrowserNode::interpretCommand;
    tresult appendContextMenu(IContextMenu* menu, Container* selection) override;
    /** The nearest folder above that is no package. */
    ISearchProvider* getSearchProvider() const override;
    /** The mounted package's items (mounted at the first listing). */
    std::unique_ptr<FileIterator> newIterator(std::int32_t mode) const override;
    /** "ReleaseFile" and "FileCreated" of the node's location. */
    void notify(ISubject* subject, IMessage& message) override;

    /** Switches the contents on or off; see the source. */
    void showContents(bool show, bool force);
    /** Extracts the package into a new folder beside it: false when not allowed or when it cannot be
        done (the failure is reported). */
    bool extract(bool checkOnly);

    bool isContentsShown() const TZ_REQUIRES(theMainThread) { return contentsShown; }
    bool alwaysShowContents TZ_GUARDED_BY(theMainThread) = false;
    bool isMounted() const TZ_REQUIRES(theMainThread) { return package.get() != nullptr; }
    const String& getMountId() const TZ_REQUIRES(theMainThread) { return mountId; }

    /** The settings list of shown packages (section "PackageNode", "paths"): what it holds, entries that
        are no locations left out. */
    static std::vector<Url> readShownPaths();

protected:
    /** Reports a failed extraction (an alert); tests record it. */
    virtual void reportExtractFailure(const String& text);

private:
    void closePackage(bool keepSubscription) TZ_REQUIRES(theMainThread);
    void updateShownPaths() TZ_REQUIRES(theMainThread);

    bool contentsShown TZ_GUARDED_BY(theMainThread) = false;
    mutable ObjectRef<IPackage> package TZ_GUARDED_BY(theMainThread);
    mutable String mountId TZ_GUARDED_BY(theMainThread);
    mutable NamedSubscription subscription{"Zorv.FileSystem", this};
};

/** Answers "RescanPackages" on "Zorv.PackageHandler" with the package handler's rescan, whose change is
    announced there as "PackagesChanged" during the call; mounts and unmounts are announced the same way.
    Installed once, on first use by the package nodes. */
void installPackageChannel();

} // namespace tz

// File nodes: the file system in a browser tree. FileNode stands for one location (title and icon from it,
// the file commands of its menu); DirectoryNode lists a folder's entries as child nodes, makes new folders
// and takes dropped data; FileNodeFactory lets other parts of the program make the nodes of their own files.
#pragma once

#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/WeakRef.h"
#include "foundation/storage/url/Url.h"
#include "library/browser/files/SearchFaces.h"
#include "library/browser/nodes/BrowserNode.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/views/DragDrop.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tz {

class IUrlFilter;

/** The face of a node that stands for a location. */
class IFileNode : public IBrowserNode {
public:
    static constexpr UID iid{0x5545A16E, 0x4FEE, 0x4B8D, 0xA7, 0xDB, 0x95, 0x80, 0xDA, 0x08, 0xE7, 0x6E};

    /** The node's location; the shared empty Url for a node without one. */
    virtual const Url& getPath() const = 0;

protected:
    ~IFileNode() = default;
};

/** One location. Main thread only. */
class FileNode : public Implements<BrowserNode, IFileNode> {
    DECLARE_CLASS(FileNode, BrowserNode)
public:
    /** Capability flags. */
    enum Flags : std::uint32_t {
        kCanShowInShell = 0x01,
        kNoShellOpenOption = 0x02, // set: opening passes no shell option 2
        kCanRename = 0x04,
        kCanDelete = 0x08,
        kCanCreateFolder = 0x10,
        kCanExtract = 0x20,
    };
    /** A file's: every command but "New Folder" and "Extract Here". */
    static constexpr std::uint32_t kDefaultFlags =
        kCanShowInShell | kNoShellOpenOption | kCanRename | kCanDelete;
    /** The open option word: the shell's option 2 unless kNoShellOpenOption, and the open flags shifted
        above the shell's two low bits, kept within 10 bits. */
    static constexpr std::int32_t kShellOpenOption = 2;
    static constexpr std::int32_t kOpenFlagsShift = 2;
    static constexpr std::int32_t kShellOptionBits = 0x3FF;

    /** Either may be null; the node keeps a copy of location; parent is not retained. */
    explicit FileNode(const Url* location = nullptr, BrowserNode* parent = nullptr);
    /** Shares the location object and the held source, with references of its own. */
    FileNode(const FileNode& other);
    FileNode& operator=(const FileNode&) = delete;
    ~FileNode() override;

    Object* clone() const override { return new FileNode(*this); }

    // ListViewItem
    /** Asks the file icon provider while the node has no icon: a null answer is asked again next time. */
    IImage* getIcon() const override;
    /** The location object (retained for the caller), or null. */
    IUnknown* asObject() const override;
    /** "filePath" (the Url object, empty without a location), else BrowserNode's. */
    bool getProperty(Variant& value, const char* name) const override;

    // BrowserNode
    /** Only a file: the system shell opens it with the option word of flags. */
    bool open(std::int32_t flags) override;
    /** Deletes the pending file nodes in one batch (see the class comment in the source). */
    bool removeNodes(NodeRemover& remover) override;
    /** "Browser": "Show in Explorer/Finder", "Rename File". */
    bool interpretCommand(const CommandRequest& command, Container* selection) override;
    using BrowserNode::interpretCommand;
    /** The file entries; 1. */
    tresult appendContextMenu(IContextMenu* menu, Container* selection) override;

    // IBrowserNode and IFileNode
    const char* getClassName() const override { return BrowserNode::getClassName(); }
    /** "IFileNode" too. */
    bool isKindOf(const char* className) const override;
    String getTitle() const override { return BrowserNode::getTitle(); }
    const Url& getPath() const override;

    /** Replaces the location by a copy of location (null: none): title from its name (a root gives its
        host), icon asked anew. */
    void setFile(const Url* location);
    /** The location object (not retained), or null; a node whose location was deferred finds it now. */
    Url* getFile() const {
        TZ_ASSERT_MAIN_THREAD();
        return (getSubclassBits() & (kDeferred | kSourceHeld)) == 0 ? file : findFile();
    }

    std::uint32_t getFlags() const { return getSubclassBits() & kAllFlags; }
    /** Keeps only the bits of Flags. */
    void setFlags(std::uint32_t value) {
        clearSubclassBits(kAllFlags);
        setSubclassBits(value & kAllFlags);
    }

    /** The shell option word for open flags: (flags << 2) within 10 bits, plus 2 without 0x02. */
    std::int32_t shellOptions(std::int32_t openFlags) const;

    /** Texts of the menus and commands (translated). */
    static String renameTitle(bool folder);

protected:
    /** Every bit of Flags. */
    static constexpr std::uint32_t kAllFlags = 0x3F;
    /** The node's own marks; a subclass takes the subclass bits above them. */
    static constexpr std::uint32_t kFileNodeBits = 0xFF;

    /** The renamer's dialog; tests replace it. True when the rename was applied. */
    virtual bool runRename(Url& newLocation);
    /** Takes location (null: none) as the node's own and title as it stands, icon asked anew: for nodes
        whose title is not their location's name, which setFile would work out only to be replaced. */
    void adoptFile(ObjectRef<Url> location, const String& title);
    /** Titles the node and leaves its location to findLocation, asked when the location is first wanted:
        for nodes made in numbers whose locations are mostly never looked at. */
    void deferFile(const String& title);
    /** The location of a deferred node, read into a new Url of its own; false leaves it empty. */
    virtual bool findLocation(Url& /*out*/) const { return false; }
    /** Keeps source (retained; null: none), the object a subclass finds the location from, in the
        location's place for the node's life, replacing any kept before; a location the node has, finds or
        is given is then kept beside. For nodes made in numbers and located seldom. */
    void holdSource(IUnknown* source);
    /** The object holdSource keeps, or null. */
    IUnknown* heldSource() const {
        TZ_ASSERT_MAIN_THREAD();
        return hasSource() ? source : nullptr;
    }

private:
    bool renameCommand(const CommandRequest& command);
    /** The location of a deferred node or of one that holds a source. */
    Url* findFile() const TZ_REQUIRES(theMainThread);
    /** Takes location (null: none) as the node's, in its place or beside it. */
    void keepLocation(ObjectRef<Url> location) TZ_REQUIRES(theMainThread);

    // The capability flags and the deferred and source marks live in the object's subclass bits: a
    // container lists thousands of file nodes.
    static constexpr std::uint32_t kDeferred = 0x40;
    static constexpr std::uint32_t kSourceHeld = 0x80;
    bool isDeferred() const { return (getSubclassBits() & kDeferred) != 0; }
    bool hasSource() const { return (getSubclassBits() & kSourceHeld) != 0; }
    void setDeferred(bool state) const {
        auto* self = const_cast<FileNode*>(this); // the mark is the lazily found location's, as file is
        if (state)
            self->setSubclassBits(kDeferred);
        else
            self->clearSubclassBits(kDeferred);
    }

    // One slot, each with a reference of its own: the location, or with kSourceHeld the source (the
    // location then lives beside).
    union {
        Url* file TZ_GUARDED_BY(theMainThread) = nullptr;
        IUnknown* source TZ_GUARDED_BY(theMainThread);
    };
};

/** Walks the entries of a folder as locations. */
class FileIterator {
public:
    virtual ~FileIterator() = default;
    /** The next entry (its type set: file or folder); false at the end. */
    virtual bool next(Url& entry) = 0;
};

/** A folder. Main thread only. The filter (any IUrlFilter, or null) is not owned: whoever supplies it keeps
    it alive while the nodes live; child folders get the same one. The folder is also the search provider
    of its own tree: its searcher walks the file system below it. */
class DirectoryNode : public Implements<FileNode, IDataTarget, INodeDataTarget, ISearchProvider> {
    DECLARE_CLASS(DirectoryNode, FileNode)
public:
    /** Iterator mode bits. */
    enum IteratorMode : std::int32_t {
        kIterateFiles = 0x01,
        kIterateFolders = 0x02,
        kIterateFolderOption = 0x04,
        kIterateOption = 0x08
    };
    /** A folder's: a file's and "New Folder". */
    static constexpr std::uint32_t kDirectoryFlags = kDefaultFlags | kCanCreateFolder;

    explicit DirectoryNode(const Url* location = nullptr, BrowserNode* parent = nullptr,
                           IUrlFilter* filter = nullptr);
    DirectoryNode(const DirectoryNode& other);
    /** Clears the parent of the listed children and of those of earlier listings still held. */
    ~DirectoryNode() override;

    Object* clone() const override { return new DirectoryNode(*this); }

    // ListViewItem and TreeViewNode
    const char* getKind() const override { return "folder"; }
    bool isFolder() const override { return true; }
    bool hasSubNodes() const override { return true; }
    /** The listing: folders first, then the other entries, each group in node order; hidden files and
        what the filter refuses are left out. The folder keeps the nodes of its last listing (it owns its
        children); the list gets references of its own. */
    bool getSubNodes(Container& list, std::int32_t which) const override;
    /** Takes child out of the last listing. */
    void removeNode(BrowserNode* child) override;

    // BrowserNode
    /** Adds "New Folder". */
    bool interpretCommand(const CommandRequest& command, Container* selection) override;
    using BrowserNode::interpretCommand;
    tresult appendContextMenu(IContextMenu* menu, Container* selection) override;

    /** The folder itself (not retained). */
    ISearchProvider* getSearchProvider() const override;

    // ISearchProvider: the folder's title and location; the searcher is the file system's.
    String getTitle() const override { return FileNode::getTitle(); }
    const Url& getStartPoint() const override { return getPath(); }
    /** The node's icon, else the closed folder image. */
    IImage* getSearchIcon() const override;
    ISearcher* createSearcher(ISearchDescription& description) override;
    /** The listing's filter, so that hits are filtered as the folder's entries are. */
    IUrlFilter* getResultFilter(const Url&) override {
        TZ_ASSERT_MAIN_THREAD();
        return filter;
    }
    /** Gives a folder hit without icon the closed folder image; null. */
    IUnknown* prepareResult(SearchResultEntry& entry, IUnknown* hit) override;

    // The folder's own operations, in this order.
    /** A name that begins with ".". */
    virtual bool isHiddenFile(const Url& url) const;
    /** The node's location into url; false when it is empty. */
    virtual bool getFolderUrl(Url& url) const;
    /** Whether url lies on another volume than the node (locations the file system cannot describe do). */
    virtual bool isOtherVolume(const Url& url) const;
    /** The node for an entry (a new reference), from the shared factory first. */
    virtual BrowserNode* createChildNode(const Url& url) const;
    /** The entries of the folder (IteratorMode), or null without a location of a folder. */
    virtual std::unique_ptr<FileIterator> newIterator(std::int32_t mode) const;

    /** Whether dropped data could go into the folder: refuses without a location or when it is
        write-protected; a drag that has a handler is accepted; otherwise a file drag handler, else an export
        drag handler, is made for view and installed when it begins. */
    bool canInsertData(IUnknown* data, IUnknown* drag, IUnknown* view, std::int32_t index) override;

    // IDataTarget: without a drag; the drop itself is the drag handler's.
    bool canInsertData(IUnknown* data) override { return canInsertData(data, nullptr, nullptr, -1); }
    bool insertData(IUnknown* data) override;

    IUrlFilter* getFilter() const TZ_REQUIRES(theMainThread) { return filter; }
    /** Whether the last listing produced no child. */
    bool isEmpty() const TZ_REQUIRES(theMainThread) { return empty; }

    /** The file system's entries of the folder at location (IteratorMode), or null. */
    static std::unique_ptr<FileIterator> iterateFolder(const Url& location, std::int32_t mode);
    /** The mode the listing asks the iterator for (which: kSubFolders, kSubOthers or both). */
    static std::int32_t iteratorMode(std::int32_t which);

protected:
    /** Asks for the new folder's name; false when the user cancelled. Tests replace it. */
    virtual bool askFolderName(String& name);

private:
    bool newFolderCommand(const CommandRequest& command);

    void forgetChildren() const TZ_REQUIRES(theMainThread);

    IUrlFilter* filter TZ_GUARDED_BY(theMainThread) = nullptr; // not owned
    mutable bool empty TZ_GUARDED_BY(theMainThread) = false;
    mutable ObjectArray children TZ_GUARDED_BY(theMainThread); // the last listing, owned
    mutable std::vector<WeakRef<BrowserNode>>
        earlierChildren TZ_GUARDED_BY(theMainThread); // this folder their parent, held elsewhere
};

/** Makes the nodes of the locations some part of the program knows better. The shared factory asks the
    registered ones in registration order. */
class FileNodeFactory : public Object {
public:
    FileNodeFactory() = default;
    /** Clears the shared pointer when this is the shared factory. */
    ~FileNodeFactory() override;

    /** The shared factory, made on first use and released at shut-down (not retained for the caller). */
    static FileNodeFactory& instance();
    /** Appends factory to the shared list, which takes over the caller's reference. */
    static void registerFactory(FileNodeFactory* factory);

    /** Whether a registered factory takes url. */
    virtual bool canCreateNode(const Url& url);
    /** The first node a registered factory that takes url makes (the caller's reference), or null. */
    virtual BrowserNode* createNode(const Url& url);

private:
    std::vector<ObjectRef<FileNodeFactory>> factories;
};

/** The test of locations this program changes and announces itself (a local POSIX path). */
bool isChangeableLocation(const Url& location);
/** Whether the location cannot be written; anything that is no file on disk cannot. */
bool isWriteProtectedLocation(const Url& location);

} // namespace tz

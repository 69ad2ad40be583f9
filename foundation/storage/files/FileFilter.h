// FileFilter: decides which entries of a folder are visible, read from the folder's "filefilter.xml";
// its rules can depend on filter variables such as the running application's identity.
#pragma once

#include "foundation/objects/core/String.h"
#include "foundation/objects/text/StringList.h"
#include "foundation/storage/files/StorableObject.h"
#include "foundation/storage/url/FileTypeFilter.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

class ClassFilter;
class Url;

/** The filter test of a folder's entries (one interface with IUrlFilter). */
using IFileFilter = IUrlFilter;

/** Exclude mode (the default) hides the entries that its rules name; include mode shows only them.
    A document ("FileFilter" with "filtermode") holds "FileFilter.File" and "FileFilter.Folder" rules
    with "name", "key", "include" and "exclude". While loading, each rule looks up its key among the filter
    variables: it hides its entry when the value equals its exclude text, or when it has an include text
    and the value differs from it. Exclude mode lists the hiding rules, include mode the others.

    Rule names holding "*" are patterns that ignore case ("*" stands for any text); other names are
    compared with the whole entry name, extension included, also without regard to case, since the
    documents were written for file systems blind to case. Variable values compare exactly.

    Saving writes nothing. A clone shares the rule lists, which are never changed after loading. */
class FileFilter : public Implements<StorableObject, IFileFilter> {
    DECLARE_CLASS(FileFilter, StorableObject)
public:
    enum FilterMode : std::int32_t { kExcludeMode = 0, kIncludeMode = 1 };

    static constexpr const char* kDocumentName = "filefilter.xml";
    /** The filter variable the application sets to its identity. */
    static constexpr const char* kApplicationIdentity = "Application.identity";

    /** An empty filter in exclude mode: every entry passes. */
    FileFilter() = default;
    /** Loads the folder's "filefilter.xml"; a missing or unreadable document leaves the filter empty. */
    explicit FileFilter(const Url& folder);
    FileFilter(const FileFilter& other);
    FileFilter& operator=(const FileFilter&) = delete;
    ~FileFilter() override;

    Object* clone() const override { return new FileFilter(*this); }
    /** Reads the mode and the rules (see above). */
    bool load(const Storage& storage) override;
    /** Writes nothing. */
    bool save(const Storage&) const override { return true; }

    /** Folders are tested against the folder rules, everything else against the file rules. */
    bool matches(const IUrl& url) const override;

    std::int32_t getFilterMode() const { return filterMode; }
    /** The rule lists; null while none was loaded. */
    const StringList* getExcludedFolders() const { return excludedFolders.get(); }
    const StringList* getExcludedFiles() const { return excludedFiles.get(); }
    const StringList* getIncludedFolders() const { return includedFolders.get(); }
    const StringList* getIncludedFiles() const { return includedFiles.get(); }

    /** The process-wide filter variables, made on first use; the application stores its identity under
        kApplicationIdentity before filters are loaded. Main thread only. */
    static StringDictionary& getVariables();

    /** One rule of a document. */
    class Item : public Object {
        DECLARE_CLASS(Item, Object)
    public:
        Item() = default;
        Item(const Item& other)
            : Object(), name(other.name), key(other.key), include(other.include), exclude(other.exclude) {}
        Item& operator=(const Item&) = delete;

        Object* clone() const override { return new Item(*this); }
        /** "name", "key", "include" and "exclude" as texts; a missing one is empty. True. */
        bool load(const Storage& storage) override;

        /** Whether the rule hides its entry for the current filter variables. */
        bool hides() const;

        String name;
        String key;
        String include;
        String exclude;
    };

    /** A rule on files, stored as "FileFilter.File". */
    class FileItem : public Item {
        DECLARE_CLASS(FileItem, Item)
    public:
        FileItem() = default;
        FileItem(const FileItem& other) : Item(other) {}
        Object* clone() const override { return new FileItem(*this); }
    };

    /** A rule on folders, stored as "FileFilter.Folder". */
    class FolderItem : public Item {
        DECLARE_CLASS(FolderItem, Item)
    public:
        FolderItem() = default;
        FolderItem(const FolderItem& other) : Item(other) {}
        Object* clone() const override { return new FolderItem(*this); }
    };

protected:
    /** Only the two rule classes. */
    const ClassFilter* getClassFilter() const override;

private:
    std::int32_t filterMode = kExcludeMode;
    ObjectRef<StringList> excludedFolders;
    ObjectRef<StringList> excludedFiles;
    ObjectRef<StringList> includedFolders;
    ObjectRef<StringList> includedFiles;

    static bool listMatches(const StringList* list, const String& name);
};

} // namespace tz

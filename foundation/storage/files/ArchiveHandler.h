// ArchiveHandler: reads and writes the items of one open package — opens items, loads attribute
// documents and storable objects from them, and queues the save tasks that produce a package's items.
#pragma once

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/packages/Package.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <string>

namespace tz {

class Archive;
class ClassFilter;
class IStorable;
class PersistentAttributes;
class XmlArchive;

/** The base of the save tasks: an object that writes one item when asked. Fails unless a kind overrides
    writeItem. */
class ArchiveSaveTask : public Implements<Object, IArchiveSaveTask> {
    DECLARE_CLASS(ArchiveSaveTask, Object)
public:
    ArchiveSaveTask() = default;
    ArchiveSaveTask(const ArchiveSaveTask&) = delete;
    ArchiveSaveTask& operator=(const ArchiveSaveTask&) = delete;

    [[nodiscard]] tresult writeItem(IStream& stream, IUnknown* progress) override;
};

/** Works on the items of one package (IPackage); item paths are relative and never leave the package
    (see IPackage). One handler at a time is current: a new handler becomes current when there is none,
    and a handler made for the package of the current one shares its state. Main thread only.

    Items that cannot be opened give false silently; items that open but do not load print
    "Failed to load \"<path>\" from package!\n" and give false. */
class ArchiveHandler : public Object {
    DECLARE_CLASS(ArchiveHandler, Object)
public:
    /** The name of the context attribute that holds the handler. */
    static constexpr const char* kContextKey = "ArchiveHandler";

    /** Retains the package; name (may be null) is handed to every XML archive the handler makes. */
    ArchiveHandler(IPackage* package, const char* name = nullptr);
    ArchiveHandler(const ArchiveHandler&) = delete;
    ArchiveHandler& operator=(const ArchiveHandler&) = delete;
    ~ArchiveHandler() override;

    /** The current handler (no reference), or null. */
    static ArchiveHandler* getCurrent() TZ_REQUIRES(theMainThread);
    /** The handler named by an archive's context, for the hooks of objects it loads or saves; null when
        the archive was not made by a handler or the handler is gone. */
    static ArchiveHandler* fromArchive(const Archive* archive);

    /** A stream on the item (the caller owns it), or null: mode 6 reads, 19 creates. Null also for a path
        that is refused. */
    [[nodiscard]] IStream* openItem(const String& path, std::int32_t mode) const;
    /** Loads object's attributes from the XML document of the item, whose root must be rootName. */
    [[nodiscard]] bool loadAttributes(const String& path, const char* rootName, Object& object);
    /** loadAttributes for a list that is only its entries, read quicker in its usual form. */
    [[nodiscard]] bool loadAttributeList(const String& path, const char* rootName,
                                         PersistentAttributes& list);
    /** Lets storable load itself from the item. */
    [[nodiscard]] bool loadObject(const String& path, IStorable& storable);

    /** Takes over the caller's reference to task. A zip package queues it with its writer, to run when the
        package is written; a folder package, or one without a writer, gets the item written at once. True
        when the item was queued or written. itemOptions (may be null) go to the writer untouched.

        Save tasks keep counted objects: a task, and the object it writes, must have been made with new,
        for they are retained until the item is written, which for a zip package is when the package is
        written, long after the call. A task or object that is not counted (one on the caller's stack) is
        refused with a warning, and false, rather than kept; a refused task is not released. */
    [[nodiscard]] bool addSaveTask(const String& path, IArchiveSaveTask* task, IUnknown* itemOptions);
    /** An item written by storable's saveToStream; storable's object is retained (see addSaveTask). */
    [[nodiscard]] bool addStorableTask(const String& path, IStorable& storable, IUnknown* itemOptions);
    /** An item written as object's attributes in an XML document with the root rootName; object is
        retained (see addSaveTask). */
    [[nodiscard]] bool addAttributesTask(const String& path, const char* rootName, Object& object);

    IPackage* getPackage() const {
        TZ_ASSERT_MAIN_THREAD();
        return package.get();
    }
    const MutableCString& getName() const { return name; }
    /** The list every archive of the handler gets as its context: kContextKey names the handler. */
    Attributes& getContext() const TZ_REQUIRES(theMainThread) { return *context; }
    /** State shared by the handlers of one package; its users decide what it holds. */
    Attributes& getSharedState() const TZ_REQUIRES(theMainThread) { return *sharedState; }
    /** The progress object handed to tasks that run at once (null by default); retained. */
    IUnknown* getProgress() const TZ_REQUIRES(theMainThread) { return progress.get(); }
    void setProgress(IUnknown* object) TZ_REQUIRES(theMainThread) { progress.assign(object); }

    /** The classes that loadAttributes may create (not owned); null, the default, allows the plain data
        classes (ClassFilter::dataClasses), since package items come from outside. */
    void setClassFilter(const ClassFilter* filter) {
        TZ_ASSERT_MAIN_THREAD();
        classFilter = filter;
    }
    const ClassFilter& getClassFilter() const TZ_REQUIRES(theMainThread);

    /** Writes whatever a source stream holds: a memory stream's buffer in one write, any other stream
        copied to its end. */
    class ArrayTask : public ArchiveSaveTask {
        DECLARE_CLASS(ArrayTask, ArchiveSaveTask)
    public:
        /** Retains source; a source that is not counted (see addSaveTask) is refused with a warning, and
            the task then fails. */
        explicit ArrayTask(IStream* source);
        [[nodiscard]] tresult writeItem(IStream& stream, IUnknown* progress) override;

    private:
        ObjectRef<IStream> source;
    };

    /** The record of the handler's stream over an array: declared with it, no factory, not listed. */
    static ClassDescription arrayStreamRecord;

private:
    /** Opens the item as an XML archive of this handler's context and class filter and lets load read it;
        a failed load is reported. */
    template <typename Load>
    bool loadXmlItem(const String& path, Load&& load) TZ_REQUIRES(theMainThread);

    MutableCString name TZ_GUARDED_BY(theMainThread);
    ObjectRef<IUnknown> progress TZ_GUARDED_BY(theMainThread);
    ObjectRef<Attributes> sharedState TZ_GUARDED_BY(theMainThread);
    ObjectRef<IPackage> package TZ_GUARDED_BY(theMainThread);
    ObjectRef<Attributes> context TZ_GUARDED_BY(theMainThread);
    const ClassFilter* classFilter TZ_GUARDED_BY(theMainThread) = nullptr;

    static ArchiveHandler* current TZ_GUARDED_BY(theMainThread);
};

} // namespace tz

/*
 * Moves items between an open package and live objects. For loading, a path is brought to its
 * normal form, a stream is opened on it, and an XML archive or the object itself reads from the
 * stream. For saving, the object is wrapped in a task and passed to addSaveTask, which queues it
 * with the package's writer or runs it at once. The XML archives made here carry the handler's
 * context list, so hooks that run during a load or save can get back to the handler through
 * fromArchive. The first handler becomes the current one, and later handlers of its package join
 * its shared state.
 */
#include "foundation/storage/files/ArchiveHandler.h"

#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/Archive.h"
#include "foundation/storage/archive/XmlArchive.h"
#include "foundation/storage/files/StorableObject.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/Thread.h"

#include <cstdint>
#include <string>

namespace tz {

DEFINE_CLASS_ABSTRACT(ArchiveSaveTask, Object, "ArchiveSaveTask");
CLASS_INITIALIZER(ArchiveSaveTask) = ClassDescription::Initializer(ArchiveSaveTask::typeInfo).done();

DEFINE_CLASS_ABSTRACT(ArchiveHandler, Object, "ArchiveHandler");
CLASS_INITIALIZER(ArchiveHandler) = ClassDescription::Initializer(ArchiveHandler::typeInfo).done();

DEFINE_CLASS_ABSTRACT(ArchiveHandler::ArrayTask, ArchiveSaveTask, "ArchiveHandler::ArrayTask");
CLASS_INITIALIZER(ArchiveHandlerArrayTask) =
    ClassDescription::Initializer(ArchiveHandler::ArrayTask::typeInfo).done();

// constinit makes the compiler build the record as constant data, so static initialisers in other
// source files can use it whatever order they run in.
constinit ClassDescription ArchiveHandler::arrayStreamRecord(&Object::typeInfo, nullptr,
                                                             "ArchiveHandler::ArrayStream");

// Holds no reference. The destructor clears it, so it does not outlive the handler it points to.
ArchiveHandler* ArchiveHandler::current = nullptr;

namespace {

/** The normal form of an item path, in UTF-8; false for a path that could leave the package. */
bool toItemPath(const String& path, std::string& out) {
    const std::string text = path.toUTF8();
    // The normalising call takes a C string and would stop at an embedded NUL: "a.xml" followed by
    // NUL and "/b" would quietly name the item "a.xml".
    if (text.find('\0') != std::string::npos) return false;
    return ZorvNormalizePackagePath(text.c_str(), out);
}

void reportFailedItem(const String& path) {
    debugPrintCString("Failed to load \"%s\" from package!\n", path.toUTF8().c_str());
}

/** Refuses, with a warning, an object a save task would keep but that is not counted. */
bool refuseUncounted(const void* object, const char* what, const String& path) {
    // The test looks at the address and catches objects on the calling thread's stack. Other
    // storage, such as a static object, is not detected here, so passing objects made with new
    // remains the caller's duty.
    if (!ZorvIsOnCurrentThreadStack(object)) return false;
    debugWarning("%s for package item \"%s\" refused: it is not a counted object (made with new)\n", what,
                 path.toUTF8().c_str());
    return true;
}

/** Writes a document object through its own storable face. */
class StorableSaveTask final : public ArchiveSaveTask {
public:
    // The reference keeps the object alive until the task is destroyed, which for a queued task is
    // long after addStorableTask has returned.
    explicit StorableSaveTask(IStorable& storable) : storable(&storable) {}

    tresult writeItem(IStream& stream, IUnknown*) override {
        return storable->saveToStream(stream) ? kResultOk : kResultFailed;
    }

private:
    ObjectRef<IStorable> storable;
};

/** Writes an object's attributes as an XML document. It keeps the handler's name and context rather than
    the handler: a zip package holds its tasks until it is written, and a task holding the handler, which
    holds the package, would keep an unwritten package alive for ever. */
class AttributesSaveTask final : public ArchiveSaveTask {
public:
    AttributesSaveTask(const MutableCString& archiveName, Attributes& context, const char* rootName,
                       Object& object)
        : context(&context), object(&object) {
        this->archiveName.assign(archiveName.str());
        // A null root name is stored as an empty one, the same rule the load methods apply, so
        // writeItem needs no null check.
        this->rootName.assign(rootName ? rootName : "");
    }

    tresult writeItem(IStream& stream, IUnknown*) override {
        XmlArchive archive(stream, archiveFlags, archiveName.str());
        // Lets the object's save hooks find the handler with fromArchive. If the handler is
        // destroyed before a queued task runs, its destructor has emptied this list and
        // fromArchive gives null, so such hooks must cope with null.
        archive.setContext(context->asUnknown());
        return archive.saveInstance(rootName.str(), *object) ? kResultOk : kResultFailed;
    }

private:
    MutableCString archiveName;
    ObjectRef<Attributes> context;
    MutableCString rootName;
    ObjectRef<Object> object;
    std::uint32_t archiveFlags = 0;
};

} // namespace

// ---- ArchiveSaveTask ---------------------------------------------------------------------------------

tresult ArchiveSaveTask::writeItem(IStream&, IUnknown*) { return kResultFailed; }

// A constructor has no result to return, so a null or refused source leaves the member empty and
// the failure appears when writeItem is called.
ArchiveHandler::ArrayTask::ArrayTask(IStream* source) {
    if (source && ZorvIsOnCurrentThreadStack(source)) {
        debugWarning("Stream of a package item refused: it is not a counted object (made with new)\n");
        return;
    }
    this->source.assign(source);
}

tresult ArchiveHandler::ArrayTask::writeItem(IStream& stream, IUnknown* progress) {
    if (!source) return kResultFailed;
    ObjectRef<IMemoryStream> memory;
    memory.adopt(tz::queryInterface<IMemoryStream>(source.get()));
    if (memory) {
        const std::int32_t size = memory->getSize();
        // An empty memory stream is a valid, empty item: it succeeds without a call to write.
        if (size == 0) return kResultOk;
        // A short write is a failure: if the buffer holds 10 bytes and write returns 6, the result
        // is kResultFailed.
        return stream.write(memory->getBuffer(), size) == size ? kResultOk : kResultFailed;
    }
    return ZorvCopyStream(*source, stream, progress, -1) ? kResultOk : kResultFailed;
}

// ---- ArchiveHandler ----------------------------------------------------------------------------------

ArchiveHandler::ArchiveHandler(IPackage* package, const char* name) : package(package) {
    TZ_ASSERT_MAIN_THREAD();
    this->name.assign(name ? name : "");
    context = makeRef<Attributes>();
    Variant self;
    self.setObject(static_cast<IScriptable*>(this)); // no reference: the handler clears it when it goes
    context->setAttribute(kContextKey, self);

    // Three cases. With no current handler, this one becomes current and starts a state list. If
    // handler A is current on package P, a new handler B on P takes A's list, while a handler C on
    // package Q starts its own. Neither B nor C replaces A as the current one. Packages are
    // compared by pointer, so two package objects opened on the same file count as different.
    if (!current) {
        current = this;
        sharedState = makeRef<Attributes>();
    } else if (current->package.get() == package) {
        sharedState = current->sharedState;
    } else {
        sharedState = makeRef<Attributes>();
    }
}

ArchiveHandler::~ArchiveHandler() {
    package.reset();
    // No surviving handler is promoted: current stays null until another handler is constructed.
    // Handlers that share the state list keep it alive through their own references.
    if (current == this) current = nullptr;
    context->removeAll(); // whoever still holds the context no longer finds the handler
    context.reset();
    sharedState.reset();
    progress.reset();
}

ArchiveHandler* ArchiveHandler::getCurrent() { return current; }

// Reverses what the constructor stored: the context is cast to Attributes, the entry under
// kContextKey is read, and its object is cast back to a handler. An archive with some other
// context drops out at the cast or at the missing key and gives null.
ArchiveHandler* ArchiveHandler::fromArchive(const Archive* archive) {
    Attributes* list = archive ? Attributes::cast(archive->getContext()) : nullptr;
    if (!list) return nullptr;
    Variant value;
    if (!list->getAttribute(value, kContextKey)) return nullptr;
    return unknown_cast<ArchiveHandler>(value.asUnknown());
}

// A filter set by the caller is not owned, so it must outlive the loads that use it.
const ClassFilter& ArchiveHandler::getClassFilter() const {
    return classFilter ? *classFilter : ClassFilter::dataClasses();
}

IStream* ArchiveHandler::openItem(const String& path, std::int32_t mode) const {
    TZ_ASSERT_MAIN_THREAD();
    std::string item;
    // A refused path gives the same null as an item the package cannot open, so the loaders return
    // false for both without a message.
    if (!package || !toItemPath(path, item)) return nullptr;
    return package->openItem(item.c_str(), mode);
}

template <typename Load>
bool ArchiveHandler::loadXmlItem(const String& path, Load&& load) {
    ObjectRef<IStream> stream;
    stream.adopt(openItem(path, IFileSystem::kModeRead));
    if (!stream) return false;
    XmlArchive archive(*stream, 0, name.str());
    // Context and filter must be in place before load runs, because hooks and the creation of
    // classes use them while the document is being read.
    archive.setContext(context->asUnknown());
    archive.setClassFilter(&getClassFilter());
    if (load(archive)) return true;
    reportFailedItem(path);
    return false;
}

bool ArchiveHandler::loadAttributes(const String& path, const char* rootName, Object& object) {
    TZ_ASSERT_MAIN_THREAD();
    return loadXmlItem(
        path, [&](XmlArchive& archive) { return archive.loadInstance(rootName ? rootName : "", object); });
}

bool ArchiveHandler::loadAttributeList(const String& path, const char* rootName, PersistentAttributes& list) {
    TZ_ASSERT_MAIN_THREAD();
    return loadXmlItem(
        path, [&](XmlArchive& archive) { return archive.loadAttributeList(rootName ? rootName : "", list); });
}

// No archive is involved, so the class filter and the context have no effect here; storable alone
// decides how the stream is read.
bool ArchiveHandler::loadObject(const String& path, IStorable& storable) {
    TZ_ASSERT_MAIN_THREAD();
    ObjectRef<IStream> stream;
    stream.adopt(openItem(path, IFileSystem::kModeRead));
    if (!stream) return false;
    if (storable.loadFromStream(*stream)) return true;
    reportFailedItem(path);
    return false;
}

bool ArchiveHandler::addSaveTask(const String& path, IArchiveSaveTask* task, IUnknown* itemOptions) {
    TZ_ASSERT_MAIN_THREAD();
    if (task && refuseUncounted(task, "Save task", path)) return false; // releasing it would delete it
    // From here on the caller's reference belongs to this method: an early return releases the
    // task, and the detach below is the one place that hands it on.
    ObjectRef<IArchiveSaveTask> held;
    held.adopt(task);
    std::string item;
    if (!held || !package || !toItemPath(path, item)) return false;

    ObjectRef<IPackageWriter> writer;
    writer.adopt(tz::queryInterface<IPackageWriter>(package.get()));
    // detach gives up our reference whatever addItem returns, so the task must not be touched
    // afterwards. A writer for a folder package falls through to the immediate route below, where
    // itemOptions are not used.
    if (writer && !writer->isFolder()) return writer->addItem(item.c_str(), held.detach(), itemOptions) != 0;

    ObjectRef<IStream> stream;
    stream.adopt(package->openItem(item.c_str(), IFileSystem::kModeCreate));
    if (!stream) return false;
    const tresult result = held->writeItem(*stream, progress.get());
    stream.reset(); // the item is complete before the task goes
    return result == kResultOk;
}

bool ArchiveHandler::addStorableTask(const String& path, IStorable& storable, IUnknown* itemOptions) {
    TZ_ASSERT_MAIN_THREAD();
    // Checked before the task is built, because the task's constructor would already retain the
    // object and its destructor would release it again.
    if (refuseUncounted(&storable, "Object", path)) return false;
    return addSaveTask(path, new StorableSaveTask(storable), itemOptions);
}

bool ArchiveHandler::addAttributesTask(const String& path, const char* rootName, Object& object) {
    TZ_ASSERT_MAIN_THREAD();
    if (refuseUncounted(&object, "Object", path)) return false;
    // The new task's first reference passes to addSaveTask. The context goes along, not the
    // handler, so a queued task does not keep the handler alive.
    return addSaveTask(path, new AttributesSaveTask(name, *context, rootName, object), nullptr);
}

} // namespace tz

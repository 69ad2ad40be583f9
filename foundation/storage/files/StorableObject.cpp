/*
 * Turns an object's state into a document and back, as XML in the base class and as JSON in the
 * derived one. A script call enters at invokeMethod, which passes a location to saveToFile or
 * loadFromFile; these open a stream and call the virtual saveToStream or loadFromStream, where a
 * short-lived archive does the conversion. The file functions know nothing of the document's form,
 * so a subclass that overrides the stream pair also changes what files and scripts get. On
 * loading, the class filter must reach the archive before it reads.
 */
#include "foundation/storage/files/StorableObject.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/archive/JsonArchive.h"
#include "foundation/storage/archive/XmlArchive.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/storage/url/Url.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/files/FileTypes.h"

namespace tz {

namespace {
// These names must match the strings that invokeMethod compares.
const MethodDefinition storableMethods[] = {
    {"saveToFile", "path", "bool"},
    {"loadFromFile", "path", "bool"},
    {nullptr, nullptr, nullptr},
};
} // namespace

// ---- StorableObject ----------------------------------------------------------------------------------

DEFINE_CLASS(StorableObject, Object, "StorableObject");
CLASS_INITIALIZER(StorableObject) =
    ClassDescription::Initializer(StorableObject::typeInfo).methods(storableMethods).done();

Object* StorableObject::clone() const { return new StorableObject; }

bool StorableObject::getFormat(FileType& format) const {
    format = FileType::predefined(IFileTypeRegistry::kStoredObject);
    return true;
}

bool StorableObject::saveToStream(IStream& stream) const {
    XmlArchive archive(stream);
    return archive.saveInstance(Archive::getClassName(*this), *this);
}

bool StorableObject::loadFromStream(IStream& stream) {
    XmlArchive archive(stream);
    archive.setClassFilter(getClassFilter());
    // Asks for the record under the same class name that saveToStream writes, so renaming a class
    // without a persistent name shuts out its old documents.
    return archive.loadInstance(Archive::getClassName(*this), *this);
}

bool StorableObject::saveToFile(const Url& location) const {
    // Through this object's own (most derived) storable face, so subclasses save in their own form.
    return saveFileSafely(location, [this](IStream& stream) { return saveToStream(stream); });
}

bool StorableObject::loadFromFile(const Url& location) {
    IStream* stream = openFileStream(location, IFileSystem::kModeRead);
    if (!stream) return false;
    const bool loaded = loadFromStream(*stream);
    // Nothing returns between the open and this line, so a document that fails to load gives its
    // stream back too.
    stream->release(); // the stream we opened
    return loaded;
}

bool StorableObject::invokeMethod(Variant& returnValue, IMessage& message) {
    const bool saving = message.getID() == "saveToFile";
    if (!saving && !(message.getID() == "loadFromFile")) return Object::invokeMethod(returnValue, message);

    ObjectRef<IUrl> location;
    // An argument without IUrl leaves location empty; done then stays false and no file is
    // touched.
    if (message.getArgCount() > 0) location.adopt(tz::queryInterface<IUrl>(message.getArg(0).asUnknown()));
    bool done = false;
    if (location) {
        const Url path(*location);
        done = saving ? saveToFile(path) : loadFromFile(path);
    }
    returnValue.setBool(done);
    // True means that the message was handled; whether the file operation worked is told by
    // returnValue.
    return true;
}

// ---- JsonStorableObject ------------------------------------------------------------------------------

DEFINE_CLASS(JsonStorableObject, StorableObject, "JsonStorableObject");
CLASS_INITIALIZER(JsonStorableObject) = ClassDescription::Initializer(JsonStorableObject::typeInfo).done();

Object* JsonStorableObject::clone() const { return new JsonStorableObject; }

bool JsonStorableObject::getFormat(FileType& format) const {
    format = FileType::predefined(IFileTypeRegistry::kJsonStoredObject);
    return true;
}

bool JsonStorableObject::saveToStream(IStream& stream) const {
    JsonArchive archive(stream);
    return archive.saveInstance("", *this);
}

bool JsonStorableObject::loadFromStream(IStream& stream) {
    JsonArchive archive(stream);
    archive.setClassFilter(getClassFilter());
    return archive.loadInstance("", *this);
}

} // namespace tz

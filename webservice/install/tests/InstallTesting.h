// Shared by the install model's tests: the start-up call before the first test, and an object saved as and
// loaded from an XML document whose root element is named after its class.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/storage/archive/Archive.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/archive/XmlArchive.h"
#include "platform/system/core/testing/StreamTesting.h"
#include "webservice/install/InstallClasses.h"

#include <gtest/gtest.h>

#include <string>

namespace tz::test {

/** Registers the install classes before the program's first test, as start-up does. */
class InstallEnvironment : public ::testing::Environment {
public:
    void SetUp() override { registerInstallClasses(); }
};

inline const bool installStarted = (::testing::AddGlobalTestEnvironment(new InstallEnvironment), true);

inline constexpr const char* kXmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

/** The document object saves as, its root named after its class; "<failed>" when saving fails. */
inline std::string xmlOf(const Object& object) {
    MemoryStream stream;
    XmlArchive archive(stream);
    if (!archive.saveInstance(Archive::getClassName(object), object)) return "<failed>";
    return bytesOf(stream);
}

/** The document without the XML declaration. */
inline std::string bodyOf(const Object& object) {
    const std::string document = xmlOf(object);
    return document.starts_with(kXmlHeader) ? document.substr(std::string(kXmlHeader).size()) : document;
}

/** object loads from a document (declaration optional) whose root is named after its class, creating only
    the install and data classes. */
inline bool loadXml(Object& object, const std::string& document) {
    MemoryStream stream;
    stream.write(document.data(), static_cast<std::int32_t>(document.size()));
    stream.seek(0, IStream::kSeekSet);
    XmlArchive archive(stream);
    archive.setClassFilter(&installClasses());
    return archive.loadInstance(Archive::getClassName(object), object);
}

} // namespace tz::test

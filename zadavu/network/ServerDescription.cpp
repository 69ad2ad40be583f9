/*
 * Builds a service description from the network library's discovery records, writes it back into
 * such records, and saves and loads it as attributes. Fixed-size character fields come in through
 * fieldText and go out through putField, which keep reads and writes inside the field. An
 * announced name such as "Mixer/2.1" is split on the way in and joined again on the way out. Both
 * assign overloads end in the same code, which checks the record sizes before it changes a field.
 * Loading replaces unusable values by defaults instead of failing.
 */
#include "zadavu/network/ServerDescription.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "platform/system/core/Identifiers.h"
#include "platform/text/Utf.h"

#include <cmath>
#include <cstring>
#include <string_view>

namespace tz {

DEFINE_CLASS(ServerDescription, Object, "ServerDescription");
// Registration lets ClassList create the class from its name.
CLASS_INITIALIZER(ServerDescription) =
    ClassDescription::Initializer(ServerDescription::typeInfo).classNamespace("Zorv").registerClass();

namespace {

// Saved keys, in their stored order.
constexpr const char* kServerIdKey = "serverId";
// These texts are the stored format: after changing one, load no longer finds the value in lists
// saved earlier and falls back to 0 or empty text.
constexpr const char* kServerContextKey = "serverContext";
constexpr const char* kHostAddressKey = "hostAddress";
constexpr const char* kHostNameKey = "hostName";
constexpr const char* kPortKey = "port";
constexpr const char* kNameKey = "name";
constexpr const char* kVersionKey = "version";
constexpr const char* kCategoryKey = "category";
constexpr const char* kClassIdKey = "classId";
constexpr const char* kFlagsKey = "flags";
constexpr const char* kPersistentIdKey = "persistentId";

// Record texts may be null pointers; those become empty strings here.
String textOf(const char* utf8) { return utf8 ? String::fromUTF8(utf8) : String(); }

/** A text field of a fixed-size record: up to its first zero or the field's end, whichever comes first. */
template <std::size_t N>
String fieldText(const char (&field)[N]) {
    // The search is bounded by N because a full field has no zero: 64 characters in a 64-byte
    // field give length 64, and the next field is not touched.
    const void* zero = std::memchr(field, 0, N);
    const std::size_t length = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - field) : N;
    return String::fromUTF8(std::string_view(field, length));
}

/** Copies utf8 into a fixed-size field with its zero, cut before any UTF-8 sequence that does not fit. */
template <std::size_t N>
void putField(char (&field)[N], const std::string& utf8) {
    // One byte is kept back for the zero. In a 64-byte field, 62 letters followed by a two-byte
    // character are cut to 62, as the character would need bytes 63 and 64.
    const std::size_t length = textcodec::utf8CutLength(utf8, N - 1);
    // Clearing the whole field supplies the terminating zero and leaves no old bytes behind the
    // text.
    std::memset(field, 0, N);
    std::memcpy(field, utf8.data(), length);
}

/** An integer attribute: integers as they are, doubles truncated (0 when out of range), else 0. */
std::int64_t loadInteger(const Attributes& list, const char* key) {
    Variant value;
    if (!list.getAttribute(value, key)) return 0;
    if (value.isInt()) return value.asInt64();
    if (value.isFloat()) {
        const double number = std::trunc(value.asDouble());
        // Casting a double outside int64 is undefined; such a value is as unusable as a missing one.
        if (!std::isfinite(number) || number < -9.2e18 || number > 9.2e18) return 0;
        // The limit of 9.2e18 lies just inside the int64 range, which ends near 9.223e18, so the
        // cast is defined for what gets here.
        return static_cast<std::int64_t>(number);
    }
    // Text is not parsed: a stored "17" gives 0.
    return 0;
}

String loadText(const Attributes& list, const char* key) {
    String text;
    // The result is not needed: without a value, text stays empty.
    Attributes::readString(list, text, key);
    return text;
}

} // namespace

// The base is default-constructed, not copied. A field added to the class must be added to this
// list as well, or clone() loses it.
ServerDescription::ServerDescription(const ServerDescription& other)
    : Implements(), serverId(other.serverId), serverContext(other.serverContext),
      hostAddress(other.hostAddress), hostName(other.hostName), port(other.port), name(other.name),
      version(other.version), category(other.category), classId(other.classId), flags(other.flags),
      uniqueId(other.uniqueId), persistentId(other.persistentId) {}

void ServerDescription::setAnnouncedName(const String& announced) {
    const std::string text = announced.toUTF8();
    // Searching the UTF-8 bytes is sound because '/' is a single byte that cannot occur inside a
    // longer sequence.
    const std::size_t slash = text.rfind('/');
    if (slash == std::string::npos) {
        name = announced;
        // Cleared so that the version of an earlier name does not stay behind.
        version = String();
        return;
    }
    // "A/B/3" gives "A/B" and "3"; a trailing slash gives an empty version.
    name = String::fromUTF8(std::string_view(text).substr(0, slash));
    version = String::fromUTF8(std::string_view(text).substr(slash + 1));
}

bool ServerDescription::assign(std::int32_t id, const TrunnelServerInfo& info,
                               const TrunnelServiceRecord& service) {
    // Both sizes are checked before the first assignment, which is what leaves the description
    // untouched on false. Larger records pass.
    if (info.size < static_cast<std::int32_t>(sizeof(TrunnelServerInfo)) ||
        service.size < static_cast<std::int32_t>(sizeof(TrunnelServiceRecord)))
        return false;
    serverId = id;
    serverContext = info.serverContext;
    hostAddress = fieldText(info.hostAddress);
    hostName = fieldText(info.hostName);
    port = info.port;
    setAnnouncedName(textOf(service.name));
    category = textOf(service.category);
    classId = UID();
    // Null and empty texts skip the parse and keep the null UID set above. After a failed parse
    // the UID is reset again, so nothing depends on what fromCString left in it.
    if (service.classId && *service.classId && !classId.fromCString(service.classId)) classId = UID();
    persistentId = textOf(service.persistentId);
    // Taken from the service record; the flags of the information record are not used.
    flags = static_cast<std::int32_t>(service.flags);
    ZorvCreateUID().toString(uniqueId);
    return true;
}

bool ServerDescription::assign(std::int32_t id, INetworkManager& manager,
                               const TrunnelServiceRecord& service) {
    // The library answers no result: start from a record that reads as empty if it leaves it alone.
    TrunnelServerInfo info;
    manager.getServerInfo(&info, id);
    // Set after the call, so the size check in the other overload passes whatever the manager left
    // here. Only a short service record can still give false.
    info.size = sizeof(TrunnelServerInfo);
    return assign(id, info, service);
}

void ServerDescription::toServiceRecord(ServiceRecordTexts& out) const {
    out.name = name.toUTF8();
    if (!version.isEmpty()) out.name += "/" + version.toUTF8();
    out.category = category.toUTF8();
    out.classId.clear();
    if (!classId.isNull()) {
        char buffer[UID::kTextLength + 1] = {};
        classId.format(buffer, sizeof(buffer));
        out.classId = buffer;
    }
    out.persistentId = persistentId.toUTF8();
    out.record = TrunnelServiceRecord();
    // Pointers are taken only now that the strings are final; a later append could move their
    // storage and leave the record pointing at freed memory.
    out.record.name = out.name.c_str();
    out.record.category = out.category.c_str();
    out.record.classId = out.classId.empty() ? nullptr : out.classId.c_str();
    out.record.persistentId = out.persistentId.c_str();
    out.record.flags = static_cast<std::uint32_t>(flags);
}

void ServerDescription::toServerInfo(TrunnelServerInfo& out) const {
    // Starting from a default record also sets its size word.
    out = TrunnelServerInfo();
    out.serverContext = serverContext;
    putField(out.hostAddress, hostAddress.toUTF8());
    putField(out.hostName, hostName.toUTF8());
    out.port = port;
    out.flags = static_cast<std::uint32_t>(flags);
}

bool ServerDescription::equals(const Object& other) const {
    // The type must be checked before the static_cast below, which checks nothing itself.
    if (!other.canCast(typeInfo)) return false;
    const auto& that = static_cast<const ServerDescription&>(other);
    return serverId == that.serverId && serverContext == that.serverContext &&
           hostAddress == that.hostAddress && port == that.port && name == that.name &&
           version == that.version && category == that.category && classId.equals(that.classId) &&
           flags == that.flags && persistentId == that.persistentId;
}

bool ServerDescription::load(const Storage& storage) {
    const Attributes& list = storage.getAttributes();
    serverId = static_cast<std::int32_t>(loadInteger(list, kServerIdKey));
    serverContext = static_cast<std::int32_t>(loadInteger(list, kServerContextKey));
    hostAddress = loadText(list, kHostAddressKey);
    hostName = loadText(list, kHostNameKey);
    // The cast keeps the low 16 bits: 0x12345 loads as 0x2345.
    port = static_cast<std::uint16_t>(loadInteger(list, kPortKey));
    name = loadText(list, kNameKey);
    version = loadText(list, kVersionKey);
    category = loadText(list, kCategoryKey);
    classId = UID();
    // Missing, empty or malformed text ends as the null UID and does not make the load fail.
    if (!classId.fromString(loadText(list, kClassIdKey))) classId = UID();
    flags = static_cast<std::int32_t>(loadInteger(list, kFlagsKey));
    persistentId = loadText(list, kPersistentIdKey);
    return true;
}

bool ServerDescription::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    String classText;
    classId.toString(classText);
    // The order of these calls is the stored order of the keys.
    Attributes::setInt64Value(list, kServerIdKey, serverId);
    Attributes::setInt64Value(list, kServerContextKey, serverContext);
    Attributes::setString(list, kHostAddressKey, hostAddress);
    Attributes::setString(list, kHostNameKey, hostName);
    Attributes::setInt64Value(list, kPortKey, port);
    Attributes::setString(list, kNameKey, name);
    Attributes::setString(list, kVersionKey, version);
    Attributes::setString(list, kCategoryKey, category);
    Attributes::setString(list, kClassIdKey, classText);
    Attributes::setInt64Value(list, kFlagsKey, flags);
    Attributes::setString(list, kPersistentIdKey, persistentId);
    return true;
}

} // namespace tz

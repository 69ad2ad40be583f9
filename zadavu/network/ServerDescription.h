// ServerDescription: the value record of one discovered service, built from the network library's records.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "platform/base/UID.h"
#include "platform/base/Unknown.h"
#include "platform/trunnel/NetworkManager.h"

#include <cstdint>
#include <string>

namespace tz {

/** Read-only view of a server description, for the parts that connect to the service. */
class IServerDescription : public IUnknown {
public:
    static constexpr UID iid{0x5B0E7C41, 0x3A9D, 0x4F62, 0x8E, 0x17, 0xC2, 0x64, 0x0D, 0x9A, 0xB3, 0x58};

    virtual const String& getName() const = 0;
    virtual const String& getVersion() const = 0;
    virtual const String& getCategory() const = 0;
    virtual const String& getHostAddress() const = 0;
    virtual const String& getHostName() const = 0;
    virtual std::int32_t getServerId() const = 0;
    virtual std::int32_t getFlags() const = 0;
    /** Bits 0-3 of the flags. */
    virtual std::int32_t getInterfaceType() const = 0;
    virtual const String& getPersistentId() const = 0;
    virtual std::int32_t getServerContext() const = 0;
    virtual const UID& getClassId() const = 0;

protected:
    ~IServerDescription() = default;
};

/** Texts of a service record made from a description; the record points into this holder, so it is valid
    as long as the holder lives and is not copied. */
struct ServiceRecordTexts {
    TrunnelServiceRecord record;
    std::string name; ///< name, or name "/" version
    std::string category;
    std::string classId; ///< empty for the null UID (record.classId is then null)
    std::string persistentId;

    ServiceRecordTexts() = default;
    ServiceRecordTexts(const ServiceRecordTexts&) = delete;
    ServiceRecordTexts& operator=(const ServiceRecordTexts&) = delete;
};

/** One service found by discovery: identity in the network library, where it runs, what it is. Equality
    leaves out hostName and uniqueId (the host may be renamed; uniqueId names one presentation only). */
class ServerDescription : public Implements<Object, IServerDescription> {
    DECLARE_CLASS(ServerDescription, Object)
public:
    /** Bits of the flags. */
    static constexpr std::int32_t kInterfaceTypeMask = 0xF;
    static constexpr std::int32_t kHasMidiExtensions = 1 << 8;
    static constexpr std::int32_t kIsDemo = 1 << 14;
    /** serverContext of a service on another machine. */
    static constexpr std::int32_t kRemoteContext = 0;

    ServerDescription() = default;
    ServerDescription(const ServerDescription& other);
    ServerDescription& operator=(const ServerDescription&) = delete;

    /** Fills the description from a discovery report: the server-information record for serverId and the
        announced service record; uniqueId becomes a new UID's text. False (nothing changed) when a record's
        size word is below its size. Texts of the information record are read up to their field's end. */
    bool assign(std::int32_t serverId, const TrunnelServerInfo& info, const TrunnelServiceRecord& service);
    /** The same, asking the manager for the server information first. */
    bool assign(std::int32_t serverId, INetworkManager& manager, const TrunnelServiceRecord& service);

    /** A service record announcing this description (name and version joined by "/" when there is a
        version; a null classId for the null UID). */
    void toServiceRecord(ServiceRecordTexts& out) const;
    /** A server-information record of this description; texts cut to their fields without splitting a
        UTF-8 sequence. */
    void toServerInfo(TrunnelServerInfo& out) const;

    /** Splits an announced name at its last "/": name before it, version after it (empty without one). */
    void setAnnouncedName(const String& announced);

    // IServerDescription
    const String& getName() const override { return name; }
    const String& getVersion() const override { return version; }
    const String& getCategory() const override { return category; }
    const String& getHostAddress() const override { return hostAddress; }
    const String& getHostName() const override { return hostName; }
    std::int32_t getServerId() const override { return serverId; }
    std::int32_t getFlags() const override { return flags; }
    std::int32_t getInterfaceType() const override { return flags & kInterfaceTypeMask; }
    const String& getPersistentId() const override { return persistentId; }
    std::int32_t getServerContext() const override { return serverContext; }
    const UID& getClassId() const override { return classId; }

    bool hasMidiExtensions() const { return (flags & kHasMidiExtensions) != 0; }
    bool isDemo() const { return (flags & kIsDemo) != 0; }
    bool isRemote() const { return serverContext == kRemoteContext; }
    std::uint16_t getPort() const { return port; }
    const String& getUniqueId() const { return uniqueId; }

    void setServerId(std::int32_t value) { serverId = value; }
    void setServerContext(std::int32_t value) { serverContext = value; }
    void setHostAddress(const String& value) { hostAddress = value; }
    void setHostName(const String& value) { hostName = value; }
    void setPort(std::uint16_t value) { port = value; }
    void setName(const String& value) { name = value; }
    void setVersion(const String& value) { version = value; }
    void setCategory(const String& value) { category = value; }
    void setClassId(const UID& value) { classId = value; }
    void setFlags(std::int32_t value) { flags = value; }
    void setUniqueId(const String& value) { uniqueId = value; }
    void setPersistentId(const String& value) { persistentId = value; }

    Object* clone() const override { return new ServerDescription(*this); }
    bool equals(const Object& other) const override;
    /** Reads the saved keys; missing or mistyped values give 0 or empty text. Always succeeds and keeps
        uniqueId. */
    bool load(const Storage& storage) override;
    /** Writes every field but uniqueId. */
    bool save(const Storage& storage) const override;

private:
    std::int32_t serverId = 0;
    std::int32_t serverContext = 0;
    String hostAddress;
    String hostName;
    std::uint16_t port = 0;
    String name;
    String version;
    String category;
    UID classId;
    std::int32_t flags = 0;
    String uniqueId;
    String persistentId;
};

} // namespace tz

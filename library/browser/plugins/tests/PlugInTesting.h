// What the plug-in presentation and snapshot tests share: classes registered with the plug-in manager for
// the length of a test, and a recorder of the "Zorv.PlugIns" channel.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "framework/application/presentation/PlugInClass.h"
#include "platform/base/Counted.h"
#include "platform/base/Subject.h"
#include "platform/system/plugins/PlugInManager.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace tz::test {

/** A class identifier of its own for each number. */
inline UID plugInUid(std::uint32_t number) {
    return UID{0x5A1D0000u + number, 0x1234, 0x4321, 0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
}

inline std::string uidText(const UID& uid) {
    char text[UID::kTextLength + 1];
    uid.format(text, sizeof text);
    return text;
}

/** A described class of the plug-in manager while it lives. */
class ScopedPlugInClass {
public:
    ScopedPlugInClass(const UID& cid, std::string name, std::string category, std::string subCategory = {},
                      std::vector<std::pair<std::string, std::string>> attributes = {},
                      std::string moduleVendor = {})
        : cid(cid) {
        PlugInClassDescription description;
        description.classID = cid;
        description.name = std::move(name);
        description.category = std::move(category);
        description.subCategory = std::move(subCategory);
        description.attributes = std::move(attributes);
        description.moduleVendor = std::move(moduleVendor);
        ZorvGetPlugInManager().registerFactory(description, [] { return static_cast<IUnknown*>(nullptr); });
    }
    ~ScopedPlugInClass() { ZorvGetPlugInManager().unregisterFactory(cid); }
    ScopedPlugInClass(const ScopedPlugInClass&) = delete;
    ScopedPlugInClass& operator=(const ScopedPlugInClass&) = delete;

    const UID cid;
};

/** Records what "Zorv.PlugIns" signals as "id arg0 arg1" while it lives. */
class PlugInsChannelRecorder final : public Counted<IObserver> {
public:
    PlugInsChannelRecorder() { addNamedObserver(PlugInKeys::kPlugInsChannel, this); }
    ~PlugInsChannelRecorder() override = default;
    void stop() { removeNamedObserver(PlugInKeys::kPlugInsChannel, this); }

    void notify(ISubject*, IMessage& message) override {
        std::string line = message.getID().str();
        for (std::int32_t index = 0; index < message.getArgCount(); ++index)
            line += " " + message.getArg(index).asString().toUTF8();
        lines.push_back(line);
    }

    std::vector<std::string> lines;
};

} // namespace tz::test

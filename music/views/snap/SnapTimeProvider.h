// SnapTimeProvider: one named source of snap positions of the time snapper, switched by a command, ordered
// by priority, its state kept in the document's settings under its name followed by ".enabled".
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"

#include <cstdint>

namespace tz {

class MediaTime;
class SnapFilter;

/** The providers the system names, and the message the snapper hears from its quantize provider. */
namespace SnapProviderName {
inline constexpr const char* kGrid = "gridSnapper";
inline constexpr const char* kRelative = "relativeSnapper";
inline constexpr const char* kEvent = "eventSnapper";
inline constexpr const char* kEventEnd = "eventEndSnapper";
inline constexpr const char* kHotspot = "hotspotSnapper";
inline constexpr const char* kZeroCrossing = "zeroCrossingSnapper";
inline constexpr const char* kCursorLoop = "cursorLoopSnapper";
inline constexpr const char* kQuantizeChanged = "quantizeChanged";
} // namespace SnapProviderName

/** Not made by name: the class record has no factory and is not listed. */
class SnapTimeProvider : public Object {
    DECLARE_CLASS(SnapTimeProvider, Object)
public:
    /** Priority 0, every flag false, no required provider. */
    SnapTimeProvider(const char* name, const String& title, const char* commandName);
    SnapTimeProvider& operator=(const SnapTimeProvider&) = delete;

    /** Fills result (any format) with a proposal near time, asking filter before it proposes an item; true
        when it made one. */
    virtual bool getSnapTime(MediaTime& result, const MediaTime& time, SnapFilter* filter) = 0;

    /** Against another provider: its priority minus this one's (higher priorities list first). */
    std::int32_t compare(const Object& other) const override;
    /** enabled = enabledByDefault, then the bool under name + ".enabled" when the key is there. */
    bool load(const Storage& storage) override;
    /** enabled as a bool under name + ".enabled". */
    bool save(const Storage& storage) const override;

    const MutableCString& getName() const { return name; }
    const String& getTitle() const { return title; }
    const MutableCString& getCommandName() const { return commandName; }
    /** name + ".enabled". */
    MutableCString getSettingKey() const;

    std::int32_t priority = 0;
    bool enabled = false;
    bool postProcess = false;
    MutableCString requiredName;
    bool enabledByDefault = false;

protected:
    /** Every member; for the clones of concrete providers. */
    SnapTimeProvider(const SnapTimeProvider& other) = default;

private:
    MutableCString name;
    String title;
    MutableCString commandName;
};

} // namespace tz

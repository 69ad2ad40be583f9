// ZorvGetFrameworkConfiguration: the GUI library's own settings by section and key, and the DPI-awareness
// and graphics-engine objects that keep the choice for the next start there.
#pragma once

#include "platform/base/Unknown.h"
#include "platform/base/VariantData.h"

#include <cstdint>

namespace tz {

inline constexpr UID kDpiAwarenessClass{0xE1655BDB, 0x007B, 0x48DD, 0x93, 0x9B, 0x70,
                                        0x7B,       0xA8,   0x68,   0xE6, 0x96};
inline constexpr UID kGraphicsEngineClass{0x6266D1A9, 0xAAF9, 0x48F6, 0x97, 0x6B, 0x42,
                                          0xF8,       0xD0,   0xC4,   0x1E, 0x94};

/** Settings of the GUI library ("GUI.Controls.Slider" / "mode"). Values are integers, doubles and texts;
    objects are refused. Main thread only. */
class IFrameworkConfiguration {
public:
    /** Where the DPI and graphics choices for the next start are kept. */
    static constexpr const char* kDisplaySection = "GUI.Display";
    static constexpr const char* kDpiAwareKey = "dpiAware";
    static constexpr const char* kGraphicsSection = "GUI.Graphics";
    static constexpr const char* kAccelerationKey = "hardwareAcceleration";

    /** Fills out with the value (a text as an owned text object); an owned text out held is released
        first. False, out untouched, when there is none. */
    virtual bool getValue(VariantData& out, const char* section, const char* key) const = 0;
    /** False, nothing stored, for an object value or an empty section or key. */
    virtual bool setValue(const char* section, const char* key, const VariantData& value) = 0;
    virtual bool removeValue(const char* section, const char* key) = 0;

protected:
    ~IFrameworkConfiguration() = default;
};

IFrameworkConfiguration& ZorvGetFrameworkConfiguration();

/** High-resolution display support. The state in force is what the configuration held when the process
    first asked; a new choice takes effect at the next start. */
class IDpiAwareness : public IUnknown {
public:
    static constexpr UID iid{0x1CFC3769, 0x2C73, 0x4E10, 0xA6, 0x50, 0x10, 0x1D, 0xF9, 0xB8, 0xEC, 0x79};

    virtual bool isDpiAware() const = 0;
    virtual void setDpiAwarenessEnabled(bool enabled) = 0;
    /** The stored choice (on when none is stored). */
    virtual bool isDpiAwarenessEnabled() const = 0;

protected:
    ~IDpiAwareness() = default;
};

/** Hardware-accelerated drawing. Drawing is done by cairo in memory, so acceleration is never supported
    nor in force; the choice is still kept for the next start. */
class IGraphicsEngine : public IUnknown {
public:
    static constexpr UID iid{0xF8B79037, 0x3FBB, 0x4B78, 0xB3, 0xDC, 0x23, 0xFB, 0xB3, 0x2A, 0x6D, 0xE5};

    virtual bool isHardwareAccelerationSupported() const = 0;
    virtual bool isHardwareAccelerationEnabled() const = 0;
    virtual void setHardwareAccelerationEnabled(bool enabled) = 0;
    /** The stored choice (on when none is stored). */
    virtual bool isHardwareAccelerationChosen() const = 0;

protected:
    ~IGraphicsEngine() = default;
};

} // namespace tz

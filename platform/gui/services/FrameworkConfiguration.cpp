/*
 * Keeps the GUI library's settings in one process-wide map in memory, through which two small
 * service objects read and write their choices. Section and key are joined into one map key, and
 * an entry carries its type beside its value, so a read hands back the type that was stored. The
 * DPI and graphics objects hold no state of their own: their instances share the one
 * configuration. The DPI state in force is latched there at the first question, apart from the
 * stored choice, which may change afterwards.
 */
#include "platform/gui/services/FrameworkConfiguration.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/services/Services.h"
#include "platform/system/threads/MainThread.h"
#include "platform/text/TextString.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace tz {
namespace {

class FrameworkConfiguration final : public IFrameworkConfiguration {
public:
    bool getValue(VariantData& out, const char* section, const char* key) const override
        TZ_REQUIRES(theMainThread) {
        auto found = values.find(nameOf(section, key));
        if (found == values.end()) return false;
        const Value& value = found->second;
        // The caller's old value is replaced: its own copy of a text goes first.
        if (out.isOwned() && out.kind() == VariantData::kString && out.string) out.string->release();
        // Clears the old type and pointer after the release, so that an empty stored value leaves
        // no stale data in out.
        out = VariantData();
        out.type = value.kind;
        if (value.kind == VariantData::kInt)
            out.intValue = value.number;
        else if (value.kind == VariantData::kFloat)
            out.floatValue = value.real;
        else if (value.kind == VariantData::kString) {
            out.type = VariantData::kString | VariantData::kOwned;
            // The caller gets its own clone, marked as owned, and has to release it.
            out.string = value.text ? value.text->clone() : ZorvCreateString();
        }
        return true;
    }
    bool setValue(const char* section, const char* key, const VariantData& data) override
        TZ_REQUIRES(theMainThread) {
        if (!section || !*section || !key || !*key) return false;
        Value value;
        value.kind = static_cast<std::uint16_t>(data.kind());
        switch (data.kind()) {
        case VariantData::kInt:
            value.number = data.intValue;
            break;
        case VariantData::kFloat:
            value.real = data.floatValue;
            break;
        case VariantData::kString:
            value.text.adopt(data.string ? data.string->clone() : ZorvCreateString());
            break;
        // An empty value becomes an entry too: getValue then answers true with an empty type,
        // while integer() gives its fallback.
        case VariantData::kEmpty:
            break;
        // Returns before the map is touched, so an earlier value under the same key survives a
        // refused one.
        default:
            return false;
        }
        values[nameOf(section, key)] = std::move(value);
        return true;
    }
    bool removeValue(const char* section, const char* key) override TZ_REQUIRES(theMainThread) {
        return values.erase(nameOf(section, key)) > 0;
    }

    /** An integer (or truncated double) under the key, or fallback. */
    std::int64_t integer(const char* section, const char* key, std::int64_t fallback) const
        TZ_REQUIRES(theMainThread) {
        auto found = values.find(nameOf(section, key));
        if (found == values.end()) return fallback;
        if (found->second.kind == VariantData::kInt) return found->second.number;
        // Truncates toward zero: a stored 0.9 reads as 0, which the on/off choices take as off.
        if (found->second.kind == VariantData::kFloat) return static_cast<std::int64_t>(found->second.real);
        return fallback;
    }
    void setInteger(const char* section, const char* key, std::int64_t number) TZ_REQUIRES(theMainThread) {
        Value value;
        value.kind = VariantData::kInt;
        value.number = number;
        values[nameOf(section, key)] = std::move(value);
    }

    // Drops the latched DPI state along with the values, so the next isDpiAware reads the
    // configuration afresh.
    void reset() TZ_REQUIRES(theMainThread) {
        values.clear();
        dpiInForce.reset();
    }

    /** The DPI state in force, taken from the configuration the first time it is asked. */
    std::optional<bool> dpiInForce TZ_GUARDED_BY(theMainThread);

private:
    // Only the member that kind selects is meaningful; the others keep their defaults.
    struct Value {
        std::uint16_t kind = VariantData::kEmpty;
        std::int64_t number = 0;
        double real = 0;
        ObjectRef<IString> text;
    };
    // The newline keeps pairs apart as long as the names hold none: "a" with "bc" and "ab" with
    // "c" would otherwise both give "abc". Null counts as empty.
    static std::string nameOf(const char* section, const char* key) {
        return std::string(section ? section : "") + '\n' + (key ? key : "");
    }
    std::map<std::string, Value> values TZ_GUARDED_BY(theMainThread);
};

FrameworkConfiguration& theConfiguration() {
    static FrameworkConfiguration& configuration = *new FrameworkConfiguration; // never destroyed
    return configuration;
}

class DpiAwareness final : public Counted<IDpiAwareness> {
public:
    // The first call copies the stored choice into the shared latch; later calls ignore new
    // choices until a reset.
    bool isDpiAware() const override TZ_REQUIRES(theMainThread) {
        FrameworkConfiguration& configuration = theConfiguration();
        if (!configuration.dpiInForce) configuration.dpiInForce = isDpiAwarenessEnabled();
        return *configuration.dpiInForce;
    }
    // With nothing stored, a first call with false latches true and then stores 0: isDpiAware
    // stays true while isDpiAwarenessEnabled answers false.
    void setDpiAwarenessEnabled(bool enabled) override TZ_REQUIRES(theMainThread) {
        isDpiAware(); // the state in force stays what it was
        theConfiguration().setInteger(IFrameworkConfiguration::kDisplaySection,
                                      IFrameworkConfiguration::kDpiAwareKey, enabled ? 1 : 0);
    }
    bool isDpiAwarenessEnabled() const override TZ_REQUIRES(theMainThread) {
        return theConfiguration().integer(IFrameworkConfiguration::kDisplaySection,
                                          IFrameworkConfiguration::kDpiAwareKey, 1) != 0;
    }
};

class GraphicsEngine final : public Counted<IGraphicsEngine> {
public:
    bool isHardwareAccelerationSupported() const override { return false; }
    bool isHardwareAccelerationEnabled() const override { return false; }
    void setHardwareAccelerationEnabled(bool enabled) override TZ_REQUIRES(theMainThread) {
        theConfiguration().setInteger(IFrameworkConfiguration::kGraphicsSection,
                                      IFrameworkConfiguration::kAccelerationKey, enabled ? 1 : 0);
    }
    // A non-zero number counts as on; a missing, text or empty value gives the fallback 1, so on
    // as well.
    bool isHardwareAccelerationChosen() const override TZ_REQUIRES(theMainThread) {
        return theConfiguration().integer(IFrameworkConfiguration::kGraphicsSection,
                                          IFrameworkConfiguration::kAccelerationKey, 1) != 0;
    }
};

} // namespace

IFrameworkConfiguration& ZorvGetFrameworkConfiguration() {
    TZ_ASSERT_MAIN_THREAD();
    return theConfiguration();
}

IUnknown* ZorvCreateDpiAwareness() { return static_cast<IDpiAwareness*>(new DpiAwareness); }
IUnknown* ZorvCreateGraphicsEngine() { return static_cast<IGraphicsEngine*>(new GraphicsEngine); }

void ZorvResetFrameworkConfiguration() { theConfiguration().reset(); }

} // namespace tz

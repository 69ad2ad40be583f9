// The live colour scheme page: hue, saturation, luminance, contrast, inversion and the dependence on the
// main scheme written into a colour scheme as they change, with a baseline that closing without apply
// restores; MainColorSchemeOption adds the light/dark "Appearance" commands.
#pragma once

#include "framework/application/options/UserOption.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/ObjectRef.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tz {

class IColorScheme;

class ColorSchemeOption : public UserOption {
    DECLARE_CLASS(ColorSchemeOption, UserOption)
public:
    static constexpr const char* kHueLevel = "hueLevel";
    static constexpr const char* kSaturationLevel = "saturationLevel";
    static constexpr const char* kLuminanceLevel = "luminanceLevel";
    static constexpr const char* kContrastLevel = "contrastLevel";
    static constexpr const char* kColorInversion = "colorInversion";
    static constexpr const char* kMainSchemeDependent = "mainSchemeDependent";
    static constexpr const char* kCombinedLuminance = "combinedLuminance";
    enum Tags : std::int32_t { kCombinedLuminanceTag = 1000, kLuminanceTag = 1001, kInversionTag = 1002 };
    static constexpr std::int32_t kLevelCount = 6;
    /** The levels in baseline order: hue, saturation, luminance, contrast, inversion, dependence. */
    static const std::array<const char*, kLevelCount> kLevelNames;

    /** The page of the scheme "Main" (made through the colour scheme service when missing), its seven
        parameters and the three host aliases under "GUI.ColorSchemes.Main"; the baseline is read. */
    ColorSchemeOption();
    ColorSchemeOption(const ColorSchemeOption&) = delete;
    ColorSchemeOption& operator=(const ColorSchemeOption&) = delete;
    /** Stops observing the scheme and takes its host aliases out of the configuration component. */
    ~ColorSchemeOption() override;

    /** The edited scheme (no new reference); null when the service has none. */
    IColorScheme* getScheme() const { return scheme.get(); }
    float getSavedLevel(std::int32_t index) const { return savedLevels[static_cast<std::size_t>(index)]; }

    /** Reads the six levels into the baseline, then syncFromScheme. */
    void snapshot();
    /** Each parameter that differs from the scheme takes its value (no update) with "levelChanged";
        then the combined luminance follows. */
    virtual void syncFromScheme();

    bool needsApply() override;
    bool apply() override;
    void opened() override;
    /** Unapplied changes go back into the scheme: five levels with mode 0, the dependence last with 1. */
    void closed() override;

    bool paramChanged(IParameter* parameter) override;
    void notify(ISubject* subject, IMessage& message) override;
    /** "schemeName"; others as Component. */
    bool getProperty(Variant& value, const char* name) const override;

protected:
    IParameter* level(const char* name) const;
    /** Writes a level into the scheme with mode -1 and sends "levelChanged". */
    void writeLevel(const char* name, float value);
    void sendLevelChanged(const char* name, float value);

private:
    ObjectRef<IColorScheme> scheme;
    std::vector<ObjectRef<IParameter>> hostAliases; // bound by the configuration component
    std::array<float, kLevelCount> savedLevels{};
    bool syncing = false;

    void setCombinedFrom(float luminance, bool inverted);
};

class MainColorSchemeOption : public ColorSchemeOption {
    DECLARE_CLASS(MainColorSchemeOption, ColorSchemeOption)
public:
    static constexpr const char* kCommandCategory = "Appearance";

    MainColorSchemeOption() = default;
    ~MainColorSchemeOption() override;

    /** With flushOnChange, a change of the combined luminance or the inversion also writes the user
        settings file. */
    bool paramChanged(IParameter* parameter) override;
    bool checkCommandCategory(const CommandRequest& command) override;
    /** "Appearance": a name starting with "Light" means inversion 1, any other 0; a check marks the
        invoker when the inversion already equals it. */
    bool interpretCommand(const CommandRequest& command) override;

    bool flushOnChange = false;
};

} // namespace tz

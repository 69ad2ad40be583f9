// The framework's own option pages: the content location, automatic saving, the slider behaviour, high-
// resolution display support and hardware-accelerated drawing.
#pragma once

#include "framework/application/options/UserOption.h"
#include "framework/application/options/UserOptionElement.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

class PathSelector;
class Settings;

/** The content folder ('Cont'): a path selector "ContentPath" whose folder takes effect at once and is
    kept in the user settings. */
class ContentLocationOption : public UserOption {
    DECLARE_CLASS(ContentLocationOption, UserOption)
public:
    /** Where the chosen folder is kept in the user settings. */
    static constexpr const char* kSettingsSection = "Application.ContentLocation";
    static constexpr const char* kSettingsKey = "path";
    /** Told on a new folder, with the folder (a Url) as the argument. */
    static constexpr const char* kSystemInformationChannel = "Zorv.SystemInformation";
    static constexpr const char* kContentLocationChanged = "ContentLocationChanged";

    ContentLocationOption();
    /** A copy has no selector of its own (the UserOption part only). */
    ContentLocationOption(const ContentLocationOption& other);
    ContentLocationOption& operator=(const ContentLocationOption&) = delete;
    ~ContentLocationOption() override;
    Object* clone() const override { return new ContentLocationOption(*this); }

    PathSelector* getSelector() const { return contentPath; }
    /** The selector's folder becomes 'Cont' and is written to the user settings file at once. */
    void notify(ISubject* subject, IMessage& message) override;

    /** The settings the choice is kept in: the user settings (null) or others (tests). */
    static void setSettings(Settings* settings);
    /** Start-up: a folder kept in the user settings becomes 'Cont'. */
    static void restoreContentLocation();

private:
    PathSelector* contentPath = nullptr; // a child of the page, owned by it
};

/** "Application.AutoSaver": "enabled" (off) and "period" (30..3600 seconds, 30). */
class AutoSaveOption : public UserOption {
    DECLARE_CLASS(AutoSaveOption, UserOption)
public:
    AutoSaveOption();
    AutoSaveOption(const AutoSaveOption& other) : UserOption(other) {}
    Object* clone() const override { return new AutoSaveOption(*this); }
};

/** "GUI.Controls.Slider" / "mode" of the GUI library's configuration: "Touch" (0) or "Jump" (1). */
class UserInterfaceOption : public UserOption {
    DECLARE_CLASS(UserInterfaceOption, UserOption)
public:
    UserInterfaceOption();
    UserInterfaceOption(const UserInterfaceOption& other) : UserOption(other) {}
    Object* clone() const override { return new UserInterfaceOption(*this); }
};

/** The slider mode's element: a stored mode the list cannot show (the shell's 2: the mouse jumps, touch
    drags) counts as unchanged until the user picks an entry, so confirming the page keeps it. */
class SliderModeElement : public FrameworkOptionElement {
    DECLARE_CLASS(SliderModeElement, FrameworkOptionElement)
public:
    static constexpr const char* kSection = "GUI.Controls.Slider";
    static constexpr const char* kKey = "mode";

    /** Takes over the caller's reference to parameter (may be null). */
    explicit SliderModeElement(IParameter* parameter = nullptr)
        : FrameworkOptionElement(kSection, kKey, parameter) {}
    SliderModeElement(const SliderModeElement& other) = default;
    Object* clone() const override { return new SliderModeElement(*this); }

    void reload() override;
    bool isChanged() const override;
    void apply() override;

private:
    bool unshownMode = false; // the stored mode lies outside the list
    std::int32_t shownValue = 0;
};

/** "dpiAwarenessEnabled" (100): the choice for the next start; "scaling" (101): the window's scale. */
class DpiAwarenessOption : public UserOption {
    DECLARE_CLASS(DpiAwarenessOption, UserOption)
public:
    static constexpr std::int32_t kEnabledTag = 100;
    static constexpr std::int32_t kScalingTag = 101;

    DpiAwarenessOption();
    DpiAwarenessOption(const DpiAwarenessOption& other) : UserOption(other) {}
    Object* clone() const override { return new DpiAwarenessOption(*this); }

    /** The factor as a percentage: f × 100 in single precision, rounded half away from zero, and "%". */
    static String scalingText(float factor);
    void setScaling(float factor);

    bool paramChanged(IParameter* parameter) override;
    /** "isDpiAware": 1 or 0 (0 without the service). */
    bool getProperty(Variant& value, const char* name) const override;
    /** "dpiChanged" (a view): the scaling of the view's window (1.0 without one); true. */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;
};

/** "hwAccelerationEnabled" (100): the choice for the next start. */
class GraphicsEngineOption : public UserOption {
    DECLARE_CLASS(GraphicsEngineOption, UserOption)
public:
    static constexpr std::int32_t kEnabledTag = 100;

    GraphicsEngineOption();
    GraphicsEngineOption(const GraphicsEngineOption& other) : UserOption(other) {}
    Object* clone() const override { return new GraphicsEngineOption(*this); }

    bool paramChanged(IParameter* parameter) override;
};

/** Lists the five pages in the class list, once. */
void registerStandardOptionClasses();

} // namespace tz

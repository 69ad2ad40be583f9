/*
 * Keeps named colour schemes in one process-wide registry and re-colours theme colours from them.
 * A level change is stored, then applied to the matching colours of the loaded themes, then sent
 * as an event through the view trees, and last announced to the scheme's observers, so whoever
 * hears of it finds the new colours in place. The service objects hold no state of their own: they
 * check the thread and pass on to the registry. The colour arithmetic stands apart as a pure
 * function of a colour and the levels.
 */
#include "platform/gui/services/ColorSchemes.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/services/Services.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tz {
namespace {

// The position in this list is the index into the defaults and into a scheme's stored levels, and
// getLevels reads those by fixed number. The three must be changed together.
constexpr std::array<const char*, 6> kLevelNames{"hueLevel",      "saturationLevel", "luminanceLevel",
                                                 "contrastLevel", "colorInversion",  "mainSchemeDependent"};
constexpr std::array<float, 6> kLevelDefaults{0, 0.5f, 0.5f, 0.5f, 0, 0};

// The match is exact, case included. Null and unknown names give -1, which callers must test
// before indexing.
int levelIndex(const char* name) {
    if (!name) return -1;
    for (std::size_t index = 0; index < kLevelNames.size(); ++index)
        if (std::strcmp(kLevelNames[index], name) == 0) return static_cast<int>(index);
    return -1;
}

// Moves x towards 1 for levels above 0.5 and towards 0 below. With x = 0.4, level 0.75 gives b =
// 0.5 and 0.4 + 0.6 × 0.5 = 0.7, while level 0.25 gives b = -0.5 and 0.4 × 0.5 = 0.2.
double bipolar(double x, double level) {
    const double b = 2.0 * level - 1.0;
    return b >= 0 ? x + (1.0 - x) * b : x * (1.0 + b);
}

double hueToChannel(double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

// Rounds to nearest instead of cutting off, so 0.5 becomes 127.5 and then 128.
std::uint8_t toByte(double value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

/** Sends the colour scheme event to a view and every view below it. */
void sendToTree(IView* view, ColorSchemeEvent& event) {
    if (!view) return;
    // Held because a handler may drop the last other reference while the children are still to be
    // visited.
    ObjectRef<IView> keep(view);
    ObjectRef<IViewControllerHost> host = adoptRef(tz::queryInterface<IViewControllerHost>(view));
    IViewController* controller = host ? host->getController() : nullptr;
    // A view with a controller gets the event through it, and is not also called directly. The
    // children are visited in either case.
    if (controller)
        controller->handleEvent(event);
    else
        view->handleDefault(event);
    // The count is read again on each pass, since a handler may change the children.
    for (std::int32_t index = 0; index < view->countChildren(); ++index)
        sendToTree(view->getChild(index), event);
}

class ColorScheme;

// Owns the schemes and the extra windows by reference. Both are short lists searched from the
// front, and both belong to the main thread.
class ColorSchemeRegistry {
public:
    ColorScheme* find(const std::string& name) TZ_REQUIRES(theMainThread);
    // Does not look for an existing scheme of that name; call find first, or the new one stays
    // hidden behind the older.
    ColorScheme* make(const std::string& name) TZ_REQUIRES(theMainThread);
    // A window is listed at most once, so a single removeWindow undoes any number of addWindow
    // calls. Null and repeats return false.
    bool addWindow(IView* window) TZ_REQUIRES(theMainThread) {
        if (!window || std::any_of(windows.begin(), windows.end(),
                                   [window](const auto& w) { return w.get() == window; }))
            return false;
        windows.emplace_back(window);
        return true;
    }
    bool removeWindow(IView* window) TZ_REQUIRES(theMainThread) {
        auto found = std::find_if(windows.begin(), windows.end(),
                                  [window](const auto& w) { return w.get() == window; });
        if (found == windows.end()) return false;
        windows.erase(found);
        return true;
    }
    void schemeChanged(ColorScheme& scheme) TZ_REQUIRES(theMainThread);
    void reset() TZ_REQUIRES(theMainThread);

private:
    std::vector<ObjectRef<ColorScheme>> schemes TZ_GUARDED_BY(theMainThread);
    std::vector<ObjectRef<IView>> windows TZ_GUARDED_BY(theMainThread);
};

ColorSchemeRegistry& theRegistry() {
    // Never destroyed: the windows it holds must not be released after the GUI has ended.
    static ColorSchemeRegistry& registry = *new ColorSchemeRegistry;
    return registry;
}

class ColorScheme final : public Counted<IColorScheme, ISubject> {
public:
    explicit ColorScheme(std::string name) : name(std::move(name)), levels(kLevelDefaults) {}
    // The signal handler knows the subject by this address, so it must be told before the address
    // can be reused.
    ~ColorScheme() override { ZorvGetSignalHandler().cancelSubject(this); }

    const char* getName() const override { return name.c_str(); }
    float getLevel(const char* level) const override {
        TZ_ASSERT_MAIN_THREAD();
        const int index = levelIndex(level);
        return index < 0 ? 0.0f : levels[static_cast<std::size_t>(index)];
    }
    // Returns only after the themes, views and observers have been served. The mode is noted but
    // changes nothing in how the level is applied.
    void setLevel(const char* level, float value, std::int32_t mode) override {
        TZ_ASSERT_MAIN_THREAD();
        const int index = levelIndex(level);
        // NaN would pass through the clamp and never compare equal to the stored value, so each
        // such call would count as a change.
        if (index < 0 || std::isnan(value)) return;
        lastMode = mode;
        const float held = std::clamp(value, 0.0f, 1.0f);
        float& stored = levels[static_cast<std::size_t>(index)];
        // Compared after clamping: setting 1.5 on a level already at 1 announces nothing. This
        // also ends the recursion when an observer sets the same value again.
        if (stored == held) return;
        stored = held;
        ObjectRef<IColorScheme> keep(this); // an observer may drop the last reference elsewhere
        theRegistry().schemeChanged(*this);
        ZorvGetSignalHandler().changed(this);
    }
    // The sixth level has no field here and so does not affect the colours, though changing it
    // still sends the announcements.
    ColorSchemeLevels getLevels() const override {
        TZ_ASSERT_MAIN_THREAD();
        ColorSchemeLevels out;
        out.hue = levels[0];
        out.saturation = levels[1];
        out.luminance = levels[2];
        out.contrast = levels[3];
        out.inversion = levels[4];
        return out;
    }

    void addObserver(IObserver* observer) override { ZorvGetSignalHandler().addObserver(this, observer); }
    void removeObserver(IObserver* observer) override {
        ZorvGetSignalHandler().removeObserver(this, observer);
    }
    void signal(IMessage& message) override { ZorvGetSignalHandler().signal(this, message); }
    void deferSignal(IMessage* message) override { ZorvGetSignalHandler().deferSignal(this, message); }

    std::int32_t getLastMode() const TZ_REQUIRES(theMainThread) { return lastMode; }

private:
    std::string name;
    std::array<float, 6> levels TZ_GUARDED_BY(theMainThread);
    std::int32_t lastMode TZ_GUARDED_BY(theMainThread) = 0;
};

ColorScheme* ColorSchemeRegistry::find(const std::string& name) {
    for (const auto& scheme : schemes)
        if (name == scheme->getName()) return scheme.get();
    return nullptr;
}

ColorScheme* ColorSchemeRegistry::make(const std::string& name) {
    // The list holds references, not the objects, so pointers handed out earlier stay good when it
    // grows.
    schemes.push_back(makeRef<ColorScheme>(name));
    return schemes.back().get();
}

void ColorSchemeRegistry::schemeChanged(ColorScheme& scheme) {
    // Re-colour the scheme's colours in the themes loaded (the default one and the application's).
    const ColorSchemeLevels levels = scheme.getLevels();
    IThemeManager& manager = ZorvGetThemeManager();
    ITheme* themes[] = {manager.getDefaultTheme(), manager.getCurrentTheme()};
    for (std::size_t which = 0; which < 2; ++which) {
        ITheme* theme = themes[which];
        // Both pointers may name the same theme, which is then done once.
        if (!theme || (which == 1 && theme == themes[0])) continue;
        for (std::int32_t index = 0; index < theme->countSchemeColors(); ++index) {
            ThemeSchemeColor color;
            if (!theme->getSchemeColor(index, color)) continue;
            if (!color.scheme || std::strcmp(color.scheme, scheme.getName()) != 0) continue;
            // Always computed from the original colour, not the current one, so repeated changes
            // do not add up and going back to neutral levels restores the theme's colour.
            theme->setSchemeColor(index, ZorvApplyColorScheme(color.original, levels));
        }
    }
    ColorSchemeEvent event;
    event.scheme = static_cast<IColorScheme*>(&scheme);
    // Every open window, then registered views that are not among them; copied first, since a view may
    // close its window or leave the list meanwhile.
    std::vector<ObjectRef<IView>> list;
    IGUI& gui = ZorvGetGUI();
    for (std::int32_t index = 0; index < gui.countWindows(); ++index)
        list.emplace_back(gui.getWindow(index));
    for (const auto& window : windows)
        if (std::none_of(list.begin(), list.end(), [&](const ObjectRef<IView>& w) { return w == window; }))
            list.push_back(window);
    for (const auto& window : list)
        sendToTree(window.get(), event);
}

// Releases the registry's references. A scheme pointer from getScheme is not retained, so it must
// not be used after this unless the caller took its own reference.
void ColorSchemeRegistry::reset() {
    windows.clear();
    schemes.clear();
}

/** Every instance speaks of the registry's schemes. */
template <class Base>
class ColorSchemes final : public Base {
public:
    IColorScheme* getScheme(const char* name, bool create) override {
        TZ_ASSERT_MAIN_THREAD();
        if (!name || !*name) return nullptr;
        // Looking up before making keeps names unique in the registry.
        ColorScheme* scheme = theRegistry().find(name);
        if (!scheme && create) scheme = theRegistry().make(name);
        return scheme;
    }
    bool addWindow(IView* window) override {
        TZ_ASSERT_MAIN_THREAD();
        return theRegistry().addWindow(window);
    }
    bool removeWindow(IView* window) override {
        TZ_ASSERT_MAIN_THREAD();
        return theRegistry().removeWindow(window);
    }
};

} // namespace

// Goes from RGB to hue, saturation and lightness, shifts those, and goes back. Pure red with hue
// level 0.5 and the rest neutral has hue 0, moves to 0.5 and comes out as cyan (0, 255, 255).
Color ZorvApplyColorScheme(Color color, const ColorSchemeLevels& levels) {
    const ColorSchemeLevels neutral;
    // Returning early spares unchanged colours the rounding of a trip through HSL and back.
    if (levels.hue == neutral.hue && levels.saturation == neutral.saturation &&
        levels.luminance == neutral.luminance && levels.contrast == neutral.contrast &&
        levels.inversion < 0.5f)
        return color;
    const double r = color.red / 255.0, g = color.green / 255.0, b = color.blue / 255.0;
    const double high = std::max({r, g, b}), low = std::min({r, g, b});
    double lightness = (high + low) / 2, saturation = 0, hue = 0;
    // For a grey, high equals low: hue and saturation stay 0 and the divisions by d are avoided.
    if (high > low) {
        const double d = high - low;
        saturation = lightness > 0.5 ? d / (2 - high - low) : d / (high + low);
        // The hue is counted in sixths of a turn from the strongest channel. Adding 6 when green
        // is below blue keeps it from going negative: magenta gives -1 + 6 = 5, hence 5/6.
        if (high == r)
            hue = (g - b) / d + (g < b ? 6 : 0);
        else if (high == g)
            hue = (b - r) / d + 2;
        else
            hue = (r - g) / d + 4;
        hue /= 6;
    }
    hue = std::fmod(hue + levels.hue, 1.0);
    saturation = std::clamp(bipolar(saturation, levels.saturation), 0.0, 1.0);
    lightness = std::clamp(bipolar(lightness, levels.luminance), 0.0, 1.0);
    // The factor comes to 2 × contrast, the spread around mid lightness: 0 flattens to 0.5, and
    // 0.75 moves 0.6 to 0.5 + 0.1 × 1.5 = 0.65.
    lightness = std::clamp(0.5 + (lightness - 0.5) * (1.0 + (2.0 * levels.contrast - 1.0)), 0.0, 1.0);
    if (levels.inversion >= 0.5f) lightness = 1.0 - lightness;
    if (saturation == 0) {
        const std::uint8_t grey = toByte(lightness);
        return Color(grey, grey, grey, color.alpha);
    }
    // q and p are the highest and lowest channel values of the result, with the lightness midway.
    // Lightness 0.5 at full saturation gives q = 1 and p = 0.
    const double q =
        lightness < 0.5 ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
    const double p = 2 * lightness - q;
    return Color(toByte(hueToChannel(p, q, hue + 1.0 / 3)), toByte(hueToChannel(p, q, hue)),
                 toByte(hueToChannel(p, q, hue - 1.0 / 3)), color.alpha);
}

IColorSchemes& ZorvGetColorSchemes() {
    static ColorSchemes<Uncounted<IColorSchemes>> schemes;
    return schemes;
}

IUnknown* ZorvCreateColorSchemes() {
    return static_cast<IColorSchemes*>(new ColorSchemes<Counted<IColorSchemes>>);
}

void ZorvResetColorSchemes() { theRegistry().reset(); }

} // namespace tz

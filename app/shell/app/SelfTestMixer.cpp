/*
 * Draws the mixer page and reads its pixels, and checks that the client shows the host's names and
 * colour options. mixerPicture is called twice, once before play and once while the host plays,
 * and litMeters compares the two pictures strip by strip. The pixel positions come from shared
 * layout constants, so these must agree with the form "DAWClient/Mixer". parameterAt is the lookup
 * that the host steps use on both the client and the demo host.
 */
#include "app/shell/app/SelfTestSteps.h"

#include "app/mixer/ChannelIconSelector.h"
#include "app/mixer/DAWMixer.h"
#include "app/shell/app/CorvaneApp.h"
#include "app/shell/app/MainModule.h"
#include "app/shell/commandbar/CommandBarEditors.h"
#include "app/shell/host/DAWClientComponent.h"
#include "app/shell/hostlist/DAWNetworkManager.h"
#include "app/show/ArrangementComponent.h"
#include "framework/application/components/Component.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/colorpicker/ColorPicker.h"
#include "framework/controls/commandbar/CommandBarModel.h"
#include "framework/controls/commandbar/CommandBarView.h"
#include "framework/controls/commandbar/CommandSelector.h"
#include "music/model/events/LyricsEvent.h"
#include "music/model/time/IMediaTimeContext.h"
#include "music/views/pitch/PitchScale.h"
#include "music/views/pitch/PitchScalePainter.h"
#include "music/views/pitch/PitchScaleView.h"
#include "platform/base/Commands.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/ScreenshotMode.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/ViewController.h"
#include "zadavu/discovery/ControlPanelManager.h"
#include "zadavu/discovery/NetworkItem.h"
#include "zadavu/views/PagesComponent.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

namespace tz {

// Registers a window for the form, opens it, counts and renders, then closes and unregisters it,
// so that the second call can use the same name again. The count is zeroed first because the early
// return and a window that does not open leave it untouched. An empty reference means no picture.
ObjectRef<IBitmap> SelfTest::mixerPicture(Component* client, std::int32_t& stripsShown) {
    stripsShown = 0;
    ITheme* theme = ZorvGetThemeManager().getCurrentTheme();
    Component* mixer = child(client, "mixer");
    if (!theme || !mixer || !theme->hasForm("DAWClient/Mixer")) return {};
    IWindowManager& windows = ZorvGetWindowManager();
    WindowDescription page;
    page.name = kMixerWindow;
    page.form = "DAWClient/Mixer";
    page.style = "Popup";
    // Just wide enough for the expected strips, so that all of them lie inside the picture that
    // litMeters reads.
    page.size = Rect(0, 0, kStripLeft + kStripCount * kStripWidth, 600);
    windows.registerWindow(page, mixer->asUnknown());
    ObjectRef<IBitmap> shown;
    if (windows.openWindow(kMixerWindow)) {
        // The lambda receives itself as an argument because it cannot name itself while being
        // defined. It searches views at depths 0 to 3; a null view ends the search.
        const auto countStrips = [&](auto& self, IView* view, std::int32_t depth) -> void {
            for (std::int32_t i = 0; view && depth < 4 && i < view->countChildren(); ++i) {
                IView* list = view->getChild(i);
                // The children of the visible view named "channel" are the strips. The search does
                // not go down into it, so views inside a strip are not counted.
                if (View::getName(list).toUTF8() == "channel" && list->isVisible())
                    stripsShown = list->countChildren();
                else
                    self(self, list, depth + 1);
            }
        };
        countStrips(countStrips, windows.getWindowView(kMixerWindow), 0);
        clock.advance(100);
        shown = render(kMixerWindow);
        windows.closeWindow(kMixerWindow);
    }
    windows.unregisterWindow(kMixerWindow);
    return shown;
}

// Answers 0 for a missing picture or a point past the right or bottom edge, which cannot be told
// from a pixel whose value is 0. Coordinates must not be negative.
std::uint32_t SelfTest::pixelAt(IBitmap* picture, std::int32_t x, std::int32_t y) {
    BitmapPixels pixels;
    if (!picture || !ZorvGetBitmapPixels(picture, pixels) || x >= pixels.width || y >= pixels.height)
        return 0;
    // The stride counts bytes and the column counts pixels, so the row is found before the cast.
    // With a stride of 1024, x 2 and y 1 read the four bytes from offset 1032.
    return reinterpret_cast<const std::uint32_t*>(pixels.data + y * pixels.stride)[x];
}

// Counts the strips whose meter area differs in at least one pixel between the two pictures. What
// changes elsewhere on the page has no effect.
std::int32_t SelfTest::litMeters(IBitmap* playing, IBitmap* resting) {
    BitmapPixels now;
    BitmapPixels before;
    // Both pictures are read at the same coordinates, so unequal sizes give 0 and not a partial
    // comparison.
    if (!playing || !resting || !ZorvGetBitmapPixels(playing, now) || !ZorvGetBitmapPixels(resting, before) ||
        now.width != before.width || now.height != before.height)
        return 0;
    std::int32_t lit = 0;
    for (std::int32_t i = 0; i < kStripCount; ++i) {
        Rect meter = kMeterInStrip;
        // Moves the meter's place within a strip to strip i on the page: strip 0 starts at
        // kStripLeft, strip 2 two strip widths further right.
        meter.offset(kStripLeft + i * kStripWidth, kStripTop);
        bool differs = false;
        // Both loops stop at the first difference, as one pixel decides the strip, and are clipped
        // to the picture's edge.
        for (std::int32_t y = meter.top; !differs && y < std::min(meter.bottom, now.height); ++y) {
            const auto* a = reinterpret_cast<const std::uint32_t*>(now.data + y * now.stride);
            const auto* b = reinterpret_cast<const std::uint32_t*>(before.data + y * before.stride);
            for (std::int32_t x = meter.left; !differs && x < std::min(meter.right, now.width); ++x)
                differs = a[x] != b[x];
        }
        if (differs) ++lit;
    }
    return lit;
}

void SelfTest::mixerPage(Component* client, IBitmap* resting) {
    std::int32_t strips = 0;
    const ObjectRef<IBitmap> playing = mixerPicture(client, strips);
    const std::string path = (std::filesystem::path(folder) / "mixer.png").string();
    // The picture is written only if it exists and passes opaque. The result counts for the meters
    // as well, so they cannot hold without a written page.
    const bool written =
        playing && opaque(*playing, "mixer.png") && ZorvWritePngFile(playing.get(), path.c_str());
    check("page mixer", written && strips == kStripCount,
          "the form \"DAWClient/Mixer\" with " + std::to_string(strips) +
              " channel strips in its list and its picture mixer.png");
    const std::uint32_t band =
        pixelAt(playing.get(), kStripLeft + kStripWidth + kStripWidth / 2, kStripTop + 3);
    // Splits the pixel 0xAARRGGBB into its channels. #8A7930 is 138, 121, 48, so red over green
    // over blue fits it; comparing the order and not exact values lets the theme shade the band. A
    // missing picture gives 0, 0, 0 and fails.
    const auto r = (band >> 16) & 0xFF, g = (band >> 8) & 0xFF, b = band & 0xFF;
    // Six hexadecimal digits and the closing zero need seven characters.
    char shown[8];
    std::snprintf(shown, sizeof shown, "%06X", static_cast<unsigned>(band & 0xFFFFFF));
    check("channel colour", r > g && g > b,
          std::string("channel 2's colour band, the demo's #8A7930, shows #") + shown);
    const std::int32_t lit = litMeters(playing.get(), resting);
    check("meters", written && lit == kStripCount,
          std::to_string(lit) + " of " + std::to_string(kStripCount) +
              " channel strips show lit meters while the host plays");
}

IParameter* SelfTest::parameterAt(Component* root, const char* path, const char* name) {
    Component* component = root ? root->lookupComponent(String(path)) : nullptr;
    return component ? component->findParameter(name) : nullptr;
}

// Two things must hold: the three application aliases for luminance, saturation and hue each have
// an original to follow, and the mixer carries the application's macro tag. The detail gives both,
// with -1 for a mixer that was not found.
void SelfTest::hostColours(CorvaneApp* app, Component* client) {
    Component* options = child(client, CorvaneApp::kHostOptions);
    Component* mixerComponent = child(client, "mixer");
    DAWMixer* mixer = mixerComponent ? DAWMixer::castFrom(mixerComponent->asUnknown()) : nullptr;
    // Starts false without the application or the host's options component, and one alias without
    // an original is enough to turn it false.
    bool aliased = app && options;
    if (app)
        for (IAliasParameter* alias :
             {app->getHostLuminanceAlias(), app->getHostSaturationAlias(), app->getHostHueAlias()})
            aliased = aliased && alias && alias->hasOriginal();
    const std::int32_t macroTag = mixer ? mixer->getMacroEditTag() : -1;
    check("host colours", aliased && macroTag == CorvaneApp::kHostMacroEditTag,
          std::string(aliased ? "the host colours follow the host's options" : "no host colours") +
              ", the mixer's macro tag " + std::to_string(macroTag));
}

void SelfTest::names(Component* client) {
    // Looks a parameter up by component path and number and gives its text. A missing component or
    // parameter leaves the text as it was made, so the comparison below fails and the detail shows
    // what was read.
    const auto text = [client](const char* path, std::int32_t tag) {
        Component* component = child(client, path);
        IParameter* parameter = component ? component->findParameterByTag(tag) : nullptr;
        String value;
        if (parameter) parameter->getString(value);
        return value.toUTF8();
    };
    const std::string song = text("document", 1);
    const std::string channel = text("mixer/channel/ch1", 3);
    check("names", song == "Demo Mode" && channel == "Ch 1",
          "the song \"" + song + "\" and channel 1 \"" + channel + "\"");
}

} // namespace tz

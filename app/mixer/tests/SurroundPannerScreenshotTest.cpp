// Pictures of the surround panner's editor and micro view, as the application theme builds them on the
// host model's tree, headless at scale 1 and 2: Pan mode (stereo into 5.1), Balance mode (5.1 into 7.1.4,
// with the elevation view) and the strip's micro view. Each picture must show something, and the direction
// handle must be where the pan view put it.
#include "app/mixer/DAWAudioPanner.h"
#include "app/mixer/DAWChannel.h"
#include "app/mixer/DAWMixer.h"
#include "app/mixer/DAWObjectPanner.h"
#include "app/mixer/DAWSurroundPanner.h"
#include "app/mixer/PanEffectEditorView.h"
#include "app/mixer/PanEffectMicroView.h"
#include "app/mixer/testing/MixerTesting.h"
#include "audio/displays/panners/PannerClasses.h"
#include "audio/displays/panners/SpatialObjectPanDisplay.h"
#include "audio/displays/panners/SurroundDistributionDisplay.h"
#include "audio/displays/panners/SurroundPanDisplay.h"
#include "audio/displays/panners/testing/FakeSurroundDistribution.h"
#include "foundation/objects/attributes/Attributes.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/controls/stock/StockControl.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "zadavu/model/ComponentModel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace tz {
namespace {

// Shared ground for the picture tests. surround() and objectPanner() rebuild the effect of channel
// 1 as the panner wanted, set() gives it values, and picture() shows one of its views in a window
// and returns the bitmap. On request picture() also notes in probe where the handle lies, so a
// test can check the pixel's colour there.
class SurroundPannerPictures : public test::MixerThemeFixture {
protected:
    // The display classes and the component model are registered ahead of the tree and views that
    // are built from them.
    void beforeTree() override {
        registerPannerDisplayClasses();
        ComponentModelRegistry::instance().add(test::HostMixerTree::model(true));
    }
    // Empties the shared registry again, so the next test does not start with this test's model.
    void afterGui() override { ComponentModelRegistry::instance().removeAll(); }

    // Rebuilds the effect below ch1's audio panner as a surround panner with the given speaker
    // formats. Returns null if the panner or the effect is not found, or if the rebuilt component
    // is of another class. Since the effect is replaced, callers must go on with the returned
    // pointer and drop one from an earlier call.
    DAWSurroundPanner* surround(const char* input, const char* output) {
        auto* audio = tree->at<DAWAudioPanner>("mixer/channel/ch1/panner");
        if (!audio) return nullptr;
        // Both formats are set without notification, so nothing passes them on by itself. That is
        // why updateSpeakerFormats() is called by hand below, after the rebuild, when the new
        // effect is there to receive them.
        audio->findParameterByTag(DAWAudioPanner::kInputSpeakerFormatTag)->fromString(String(input), false);
        audio->findParameterByTag(DAWAudioPanner::kOutputSpeakerFormatTag)->fromString(String(output), false);
        auto* effect = tree->at<ZadavuComponent>("mixer/channel/ch1/panner/effect");
        auto state = makeRef<Attributes>();
        // The class id in the state decides which kind of panner the rebuild makes; objectPanner()
        // differs from this method mainly in the id it writes.
        Attributes::setStringValue(*state, "classId", "{EC794EDD-7518-4D2A-A7DD-B12295B84C4C}");
        ZadavuComponent* made = effect ? tree->root->rebuildForClass(*effect, *state) : nullptr;
        audio->updateSpeakerFormats();
        return made ? unknown_cast<DAWSurroundPanner>(made->asUnknown()) : nullptr;
    }
    // Sets without notification, so a surround panner's channel positions are not brought up to
    // date here. Callers set all values first and then call computeChannelPositions() once.
    static void set(ZadavuComponent& panner, std::int32_t tag, double value) {
        panner.findParameterByTag(tag)->setValue(Variant(value), false);
    }
    /** The effect made an object panner, with the input format given. */
    DAWObjectPanner* objectPanner(const char* input) {
        // The same steps as in surround(), but the output format is fixed to "5.1" and only the
        // input varies.
        auto* audio = tree->at<DAWAudioPanner>("mixer/channel/ch1/panner");
        if (!audio) return nullptr;
        audio->findParameterByTag(DAWAudioPanner::kInputSpeakerFormatTag)->fromString(String(input), false);
        audio->findParameterByTag(DAWAudioPanner::kOutputSpeakerFormatTag)->fromString(String("5.1"), false);
        auto* effect = tree->at<ZadavuComponent>("mixer/channel/ch1/panner/effect");
        auto state = makeRef<Attributes>();
        Attributes::setStringValue(*state, "classId", "{725CFBBB-1E41-48C9-85F3-869AFB98EF8B}");
        ZadavuComponent* made = effect ? tree->root->rebuildForClass(*effect, *state) : nullptr;
        audio->updateSpeakerFormats();
        return made ? unknown_cast<DAWObjectPanner>(made->asUnknown()) : nullptr;
    }

    /** The panner's view named in a window of size at scale, pictured as name; the bitmap. */
    ObjectRef<IBitmap> picture(ZadavuComponent& panner, const char* viewName, Rect size, float scale,
                               const std::string& name, IView** shownView = nullptr) {
        // Window and view get the same size, so the view fills the window. If the window or the
        // view cannot be made, the result is null and probe keeps its old value.
        ObjectRef<IView> window = adoptRef(gui.createWindow(size, scale));
        if (!window) return nullptr;
        ObjectRef<IView> view = adoptRef(panner.makeView(viewName, Variant(), size));
        if (!view || !window->addChild(view.get())) return nullptr;
        // Passing shownView is also what switches the search for the handle on; without it probe
        // is left alone.
        if (shownView) *shownView = view.get();
        // Posted messages are delivered before the picture is taken, so that it shows the state
        // they lead to.
        test::HostMixerTree::deliver();
        const WindowId id = NativeView::from(window.get())->windowState()->id;
        ObjectRef<IBitmap> shown = test::shootWindow(gui, *backend, id, name.c_str());
        // probe is reset first, so a handle that is not found leaves Point(), which the callers
        // test for. The two searches below look for differently named views: "PanView" of the
        // surround editor and "PanViewXY" of the object editor.
        if (shownView) {
            // Kept for the caller's probe: the window goes with this scope, so read it here.
            probe = Point();
            if (IView* pan = test::findNamedView(view.get(), "PanView"))
                if (auto host = adoptRef(tz::queryInterface<IViewControllerHost>(pan)))
                    if (auto* display = unknown_cast<SurroundPanDisplay>(host->getController())) {
                        // The display gives the handle in its own coordinates, so the view's
                        // offset is added: a handle at (50, 40) in a view placed at (20, 10) gives
                        // (70, 50). The result is not yet multiplied by the scale.
                        const Point handle = display->getHandlePosition();
                        const Rect at = pan->getSize();
                        probe = Point(handle.x + at.left, handle.y + at.top);
                    }
            // The object panner's top view: the object's handle.
            if (IView* top = test::findNamedView(view.get(), "PanViewXY"))
                if (auto* display = controlOf<SpatialObjectPanDisplay>(top)) {
                    SpatialHandlePosition object;
                    // The panner may have no position to give for the object's handle; then probe
                    // stays empty and the caller's assertion reports it.
                    if (display->getPanner() &&
                        display->getPanner()->getHandlePosition(object, ISpatialObjectPanner::kObjectTop)) {
                        // The object's position comes in unit coordinates and has to be turned
                        // into pixels of the display before the view's offset is added.
                        const Point handle = display->unitToPixel(object.u, object.v);
                        const Rect at = top->getSize();
                        probe = Point(handle.x + at.left, handle.y + at.top);
                    }
                }
        }
        // The view is taken out of the window before both references go; the bitmap is returned on
        // its own and outlives them.
        window->removeChild(view.get());
        return shown;
    }

    /** The controller of type T of a view, or null. */
    template <class T>
    static T* controlOf(IView* view) {
        // A null view is accepted, so a failed findNamedView() can be passed straight in and ends
        // as a null result. The returned pointer is not counted: it is good only while the view
        // keeps its controller.
        auto host = view ? adoptRef(tz::queryInterface<IViewControllerHost>(view)) : nullptr;
        return host ? unknown_cast<T>(host->getController()) : nullptr;
    }
    /** A click in the middle of view, through the window's events. */
    void click(WindowId id, IView* view) {
        // The middle is first taken in the view's own coordinates, (20, 10) for a view of 40 by
        // 20, and then converted to the window's, which the injected events use. The pass between
        // press and release lets the press be handled before the release arrives.
        const Rect size = view->getSize();
        const Point at = NativeView::from(view)->viewToWindow(Point(size.width() / 2, size.height() / 2));
        backend->inject(test::pressAt(id, at));
        gui.runPass();
        backend->inject(test::releaseAt(id, at));
        gui.runPass();
    }
    // The type arrives as a change from the host, so the strip has to react to it as it would in
    // use; the parameter is not set directly.
    void setType(const char* type) {
        tree->hostSets("mixer/channel/ch1/panner", DAWAudioPanner::kPannerTypeTag, Variant(String(type)));
    }

    // Counts distinct colours on every second pixel of every second row, a quarter of the bitmap:
    // 47,600 samples for 560 by 340 pixels. An evenly filled picture yields 1, so a small
    // threshold is enough to tell that something was drawn.
    static std::size_t colourCount(IBitmap& bitmap) {
        std::set<std::uint32_t> colours;
        for (std::int32_t y = 0; y < bitmap.getPixelHeight(); y += 2)
            for (std::int32_t x = 0; x < bitmap.getPixelWidth(); x += 2)
                colours.insert(bitmap.getPixel(x, y).toWord());
        return colours.size();
    }

    // The handle's position in the window before scaling, written by picture() when shownView is
    // given. Point() means that no handle was found.
    Point probe;
};

TEST_F(SurroundPannerPictures, EditorAndMicroViewInBothModesAtBothScales) {
    ASSERT_TRUE(theme);
    for (const float scale : {1.0f, 2.0f}) {
        const std::string suffix = scale == 1.0f ? "-1x.png" : "-2x.png";
        SCOPED_TRACE(suffix);
        {
            // Pan mode (edit mode 0). The panner is rebuilt in each block, since the two modes are
            // pictured with different speaker formats.
            DAWSurroundPanner* panner = surround("Stereo", "5.1");
            ASSERT_NE(panner, nullptr);
            set(*panner, DAWSurroundPanner::kEditModeTag, 0);
            set(*panner, DAWSurroundPanner::kAzimuthTag, 30);
            set(*panner, DAWSurroundPanner::kSizeTag, 0.3);
            set(*panner, DAWSurroundPanner::kSpreadTag, 1);
            // The values above were set silently, so the positions must be computed before the
            // view is drawn.
            panner->computeChannelPositions();
            IView* shown = nullptr;
            ObjectRef<IBitmap> bitmap = picture(*panner, "editor", Rect(0, 0, 560, 340), scale,
                                                "surround-panner-pan" + suffix, &shown);
            ASSERT_TRUE(bitmap);
            EXPECT_GT(colourCount(*bitmap), 8u);
            // The direction handle is filled in the style's "centerHandleColor".
            ASSERT_NE(probe, Point());
            // The bitmap is in device pixels, so the position is multiplied by the scale: a handle
            // at (100, 60) is read at pixel (200, 120) for scale 2.
            const Color handle = bitmap->getPixel(static_cast<std::int32_t>(probe.x * scale),
                                                  static_cast<std::int32_t>(probe.y * scale));
            // A difference of 8 is allowed for each component; red may lie between 232 and 248.
            EXPECT_NEAR(handle.red, 0xF0, 8);
            EXPECT_NEAR(handle.green, 0xB0, 8);
            EXPECT_NEAR(handle.blue, 0x30, 8);
        }
        {
            // Balance mode (edit mode 1). The pointer of the block above is of no use here,
            // because this call replaces the effect.
            DAWSurroundPanner* panner = surround("5.1", "7.1.4");
            ASSERT_NE(panner, nullptr);
            set(*panner, DAWSurroundPanner::kEditModeTag, 1);
            set(*panner, DAWSurroundPanner::kAzimuthTag, 0);
            set(*panner, DAWSurroundPanner::kBalanceAzimuthTag, -60);
            set(*panner, DAWSurroundPanner::kBalanceAmountTag, 0.5);
            set(*panner, DAWSurroundPanner::kAltitudeTag, 20);
            panner->computeChannelPositions();
            ObjectRef<IBitmap> bitmap =
                picture(*panner, "editor", Rect(0, 0, 560, 340), scale, "surround-panner-balance" + suffix);
            ASSERT_TRUE(bitmap);
            EXPECT_GT(colourCount(*bitmap), 8u);
            // The micro view is made from the same panner with the same values. It is only 88 by
            // 64, so fewer colours are asked of it than of the editor.
            ObjectRef<IBitmap> micro =
                picture(*panner, "micro", Rect(0, 0, 88, 64), scale, "surround-panner-micro" + suffix);
            ASSERT_TRUE(micro);
            EXPECT_GT(colourCount(*micro), 3u);
        }
    }
    std::printf("Surround panner pictures in %s\n", TZ_SCREENSHOT_DIR);
}

TEST_F(SurroundPannerPictures, TheMixerPageShowsTheTargetsEditorWhileSwitchedOn) {
    ASSERT_TRUE(theme);
    DAWSurroundPanner* panner = surround("Stereo", "5.1");
    ASSERT_NE(panner, nullptr);
    DAWMixer* mixer = tree->mixer;
    ObjectRef<IView> window = adoptRef(gui.createWindow(Rect(0, 0, 1024, 552), 1));
    // The page is built from the theme with the mixer behind it, so the editor's place is
    // connected to the mixer as it is in the application.
    ObjectRef<IView> page = adoptRef(theme->createView("DAWClient/Mixer", mixer->asUnknown()));
    ASSERT_TRUE(page);
    ASSERT_TRUE(window->addChild(page.get()));
    IView* place = test::findNamedView(page.get(), "PanEffectEditor");
    ASSERT_NE(place, nullptr);
    auto host = adoptRef(tz::queryInterface<IViewControllerHost>(place));
    auto* editorView = host ? unknown_cast<PanEffectEditorView>(host->getController()) : nullptr;
    ASSERT_NE(editorView, nullptr);
    // Nothing is targeted yet, so the place exists but must be empty.
    EXPECT_EQ(editorView->getEditor(), nullptr);
    // The strip's effect button asks for the editor: the mixer targets the panner, and the editor shows.
    mixer->setPanEffectTarget(tree->at<DAWAudioPanner>("mixer/channel/ch1/panner"));
    // The target is the audio panner, while the view shown is that of the effect below it,
    // recognised by its "PanView". The editor is there as soon as the target is set; the delivery
    // further down is only for the picture.
    ASSERT_NE(editorView->getEditor(), nullptr);
    EXPECT_NE(test::findNamedView(editorView->getEditor(), "PanView"), nullptr);
    test::HostMixerTree::deliver();
    const WindowId id = NativeView::from(window.get())->windowState()->id;
    ObjectRef<IBitmap> shown = test::shootWindow(gui, *backend, id, "surround-panner-mixer-page.png");
    ASSERT_TRUE(shown);
    EXPECT_GT(colourCount(*shown), 8u);
    // Taking the target away removes the editor just as directly, without a delivery.
    mixer->setPanEffectTarget(nullptr);
    EXPECT_EQ(editorView->getEditor(), nullptr);
    window->removeChild(page.get());
}

TEST_F(SurroundPannerPictures, TheEditorNamesItsPannerAndItsSwitchClosesIt) {
    ASSERT_TRUE(theme);
    ASSERT_NE(surround("Stereo", "5.1"), nullptr);
    auto* audio = tree->at<DAWAudioPanner>("mixer/channel/ch1/panner");
    // Gives the panner's title a text of its own, which the head of the editor then shows in the
    // picture.
    tree->hostSets("mixer/channel/ch1/panner", 9, Variant(String("Ch 1 - Panner")));
    DAWMixer* mixer = tree->mixer;
    ObjectRef<IView> window = adoptRef(gui.createWindow(Rect(0, 0, 1024, 552), 1));
    ObjectRef<IView> page = adoptRef(theme->createView("DAWClient/Mixer", mixer->asUnknown()));
    ASSERT_TRUE(page && window->addChild(page.get()));
    auto* place = controlOf<PanEffectEditorView>(test::findNamedView(page.get(), "PanEffectEditor"));
    ASSERT_NE(place, nullptr);
    mixer->setPanEffectTarget(audio);
    ASSERT_NE(place->getEditor(), nullptr);
    // The right column's head belongs to the audio panner above the effect.
    IView* title = test::findNamedView(place->getEditor(), "../fulltitle");
    // The path is the view's name itself: "../" climbs from the effect to the audio panner, and
    // from there the mixer's parameter is named.
    IView* close = test::findNamedView(place->getEditor(), "../mixer/showPanEffectEditor");
    ASSERT_TRUE(title && close);
    ASSERT_TRUE(getParameterControl(title) && getParameterControl(close));
    // The pointers are compared, not the texts: the control has to be bound to the audio panner's
    // own parameter, not to another one with an equal value.
    EXPECT_EQ(getParameterControl(title)->getParameter(), audio->findParameter("fulltitle"));
    EXPECT_EQ(getParameterControl(close)->getParameter(), mixer->getShowPanEffectEditor());
    // The switch follows the target: it reads 1 while an editor is shown, so a click turns it off.
    EXPECT_EQ(mixer->getShowPanEffectEditor()->getValue().asInt(), 1);
    // The LFE switch shows for an output with an LFE.
    IView* lfe = test::findNamedView(place->getEditor(), "lfeArea");
    ASSERT_NE(lfe, nullptr);
    EXPECT_TRUE(lfe->isVisible());
    test::HostMixerTree::deliver();
    const WindowId id = NativeView::from(window.get())->windowState()->id;
    ObjectRef<IBitmap> shown = test::shootWindow(gui, *backend, id, "surround-panner-editor-head.png");
    ASSERT_TRUE(shown);
    // A click on the switch closes the editor it sits in.
    click(id, close);
    test::HostMixerTree::deliver();
    // The click reaches the mixer by way of the switch's parameter and clears the target, which
    // empties the place. title, close and lfe belonged to the editor that is now gone, so they
    // must not be used from here on.
    EXPECT_EQ(mixer->getPanEffectTarget(), nullptr);
    EXPECT_EQ(place->getEditor(), nullptr);
    window->removeChild(page.get());
}

TEST_F(SurroundPannerPictures, TheStripShowsTheMicroViewOfAMultiChannelPanner) {
    ASSERT_TRUE(theme);
    DAWSurroundPanner* panner = surround("5.1", "7.1.4");
    ASSERT_NE(panner, nullptr);
    set(*panner, DAWSurroundPanner::kAzimuthTag, -40);
    set(*panner, DAWSurroundPanner::kSizeTag, 0.4);
    set(*panner, DAWSurroundPanner::kAltitudeTag, 30);
    panner->computeChannelPositions();
    // Start with a type that has no micro view, so that the strip is first built in its compact
    // form.
    setType("Simple");
    // The channel stays the same through the rebuilds below; only the effect under its panner is
    // replaced.
    DAWChannel* ch1 = tree->channel("mixer/channel/ch1");
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        ObjectRef<IView> window = adoptRef(gui.createWindow(Rect(0, 0, 96, 480), scale));
        ObjectRef<IView> strip = adoptRef(theme->createView("DAWClient/DAWChannel", ch1->asUnknown()));
        ASSERT_TRUE(strip && window->addChild(strip.get()));
        IView* place = test::findNamedView(strip.get(), "PanEffectMicro");
        auto* micro = controlOf<PanEffectMicroView>(place);
        ASSERT_NE(micro, nullptr);
        // A stereo panner: the strip's pan slider, nothing over it.
        EXPECT_EQ(micro->getMicroView(), nullptr);
        EXPECT_FALSE(place->isVisible());

        // Only the type changes while the strip is on show, so the micro view has to appear
        // without the strip being built again.
        setType("MultiChannel");
        ASSERT_NE(micro->getMicroView(), nullptr);
        EXPECT_TRUE(place->isVisible());
        auto* display =
            controlOf<SurroundPanDisplay>(test::findNamedView(micro->getMicroView(), "PanViewMicro"));
        ASSERT_NE(display, nullptr);
        // The small display does not pan; a press on it serves to open the editor, as the click
        // below checks.
        EXPECT_TRUE(display->isPassive());
        test::HostMixerTree::deliver();
        const WindowId id = NativeView::from(window.get())->windowState()->id;
        ObjectRef<IBitmap> shown = test::shootWindow(gui, *backend, id,
                                                     scale == 1.0f ? "surround-panner-strip-1x.png"
                                                                   : "surround-panner-strip-2x.png");
        ASSERT_TRUE(shown);
        EXPECT_GT(colourCount(*shown), 8u);

        // Pressing the micro view opens the effect's editor; no speaker of it is muted.
        click(id, display->getView());
        // Both sides are compared as Component pointers, since the object may have different
        // addresses for its different bases. The target is the audio panner, not the surround
        // effect.
        EXPECT_EQ(tree->mixer->getPanEffectTarget(),
                  static_cast<Component*>(tree->at<DAWAudioPanner>("mixer/channel/ch1/panner")));
        // The press lands in the middle of a display that also draws speakers, so it could be
        // taken for a click on one of them.
        for (std::int32_t i = 0; i < panner->countSpeakers(); ++i)
            EXPECT_FALSE(panner->isSpeakerMuted(i)) << i;
        // Closes the editor again, so the round at the next scale starts without a target.
        tree->mixer->setPanEffectTarget(nullptr);

        // The host rebuilds the effect: the strip shows the new one's view.
        panner = surround("Stereo", "5.1");
        ASSERT_NE(panner, nullptr);
        // The display is looked up anew, because the earlier one belonged to the view of the
        // replaced effect. The check that follows makes sure the new display is tied to the new
        // panner and does not hold on to the old.
        display = controlOf<SurroundPanDisplay>(test::findNamedView(micro->getMicroView(), "PanViewMicro"));
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(display->getPanner(), static_cast<ISurroundPanner*>(panner));

        setType("Simple");
        EXPECT_EQ(micro->getMicroView(), nullptr);
        EXPECT_FALSE(place->isVisible());
        window->removeChild(strip.get());
        // Restores the panner for the next round, so that both scales picture the same formats and
        // values.
        panner = surround("5.1", "7.1.4");
        ASSERT_NE(panner, nullptr);
        set(*panner, DAWSurroundPanner::kAzimuthTag, -40);
        set(*panner, DAWSurroundPanner::kSizeTag, 0.4);
        set(*panner, DAWSurroundPanner::kAltitudeTag, 30);
        panner->computeChannelPositions();
    }
    std::printf("Surround panner strip pictures in %s\n", TZ_SCREENSHOT_DIR);
}

// A strip is compact (pan slider, then the switches, the fader from 112) unless its panner shows a micro
// view; then the switches and the shorter fader sit below the micro view. The strip follows the panner's
// type while it shows, and it holds one view of each name: no hidden second layout.
TEST_F(SurroundPannerPictures, TheStripMakesRoomForTheMicroViewOnlyWhileItShows) {
    ASSERT_TRUE(theme);
    ASSERT_NE(surround("5.1", "7.1.4"), nullptr);
    DAWChannel* ch1 = tree->channel("mixer/channel/ch1");
    ObjectRef<IView> window = adoptRef(gui.createWindow(Rect(0, 0, 96, 480), 1));
    ObjectRef<IView> strip = adoptRef(theme->createView("DAWClient/DAWChannel", ch1->asUnknown()));
    ASSERT_TRUE(window && strip && window->addChild(strip.get()));
    IView* place = test::findNamedView(strip.get(), "PanEffectMicro");
    ASSERT_NE(place, nullptr);
    // Returns the visible direct children of the strip with the given name. It looks at the strip
    // afresh on each call, so it follows a change of layout.
    const auto shown = [&](const char* name) {
        std::vector<IView*> found;
        for (std::int32_t i = 0; i < strip->countChildren(); ++i)
            if (View::getName(strip->getChild(i)).toUTF8() == name && strip->getChild(i)->isVisible())
                found.push_back(strip->getChild(i));
        return found;
    };
    // Counts hidden children too, unlike shown(): exactly one view of each name may exist,
    // whatever layout is on show.
    for (const char* name :
         {"mute", "solo", "monitor", "recordArmed", "volume", "MeterScale", "MeterDisplay"}) {
        std::int32_t made = 0;
        for (std::int32_t i = 0; i < strip->countChildren(); ++i)
            made += View::getName(strip->getChild(i)).toUTF8() == name ? 1 : 0;
        EXPECT_EQ(made, 1) << name;
    }
    // The order of the rows matters: "Simple" comes again after "MultiChannel" to check the way
    // back. The micro layout moves the switches and the fader's top down by 46 (52 to 98, 80 to
    // 126, 112 to 158). The bottom stays at 432, so the fader shrinks from 320 to 274.
    const struct {
        const char* type;
        bool micro;
        std::int32_t muteTop, recordTop, faderTop, faderBottom;
    } cases[] = {
        {"Simple", false, 52, 80, 112, 432},        {"MultiChannel", true, 98, 126, 158, 432},
        {"Simple", false, 52, 80, 112, 432},        {"Dual", false, 52, 80, 112, 432},
        {"SpatialObject", true, 98, 126, 158, 432},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        setType(c.type);
        // The strip is measured only after posted messages have been delivered.
        test::HostMixerTree::deliver();
        EXPECT_EQ(place->isVisible(), c.micro);
        const Rect micro = place->getSize();
        for (const char* name :
             {"mute", "solo", "monitor", "recordArmed", "volume", "MeterScale", "MeterDisplay"}) {
            SCOPED_TRACE(name);
            const std::vector<IView*> views = shown(name);
            // Stops here if the view is missing or doubled, since the first element is used next.
            ASSERT_EQ(views.size(), 1u);
            const Rect at = views[0]->getSize();
            // Applies to the micro layout only; a compact strip passes at once. With mute at 98,
            // the micro view may reach down to 94 at most.
            EXPECT_TRUE(!c.micro || at.top >= micro.bottom + 4) << at.top;
        }
        EXPECT_EQ(shown("mute")[0]->getSize().top, c.muteTop);
        EXPECT_EQ(shown("recordArmed")[0]->getSize().top, c.recordTop);
        for (const char* name : {"volume", "MeterScale", "MeterDisplay"}) {
            const Rect at = shown(name)[0]->getSize();
            EXPECT_EQ(at.top, c.faderTop) << name;
            EXPECT_EQ(at.bottom, c.faderBottom) << name;
        }
        // The pan slider shows in the compact strip, between the name and the switches.
        const Rect pan = shown("pan").at(0)->getSize();
        // The position counts in the compact strip only, where the slider must end at 48 or higher
        // to leave 4 above the switches at 52. The lookup itself runs for all rows, so a visible
        // "pan" view is needed in the micro layout as well.
        EXPECT_TRUE(c.micro || pan.bottom + 4 <= c.muteTop) << pan.bottom;
    }
    window->removeChild(strip.get());
}

TEST_F(SurroundPannerPictures, ObjectPannerEditorAndMicroViewAtBothScales) {
    ASSERT_TRUE(theme);
    auto color = adoptRef(
        tz::queryInterface<IColorParameter>(tree->param("mixer/channel/ch1", DAWChannel::kColorTag)));
    ASSERT_TRUE(color);
    // A clearly red colour, so that the handle can be told from its surroundings by comparing
    // components instead of matching an exact value.
    color->setColor(Color(200, 60, 40, 255).toArgb(), false); // ARGB, as a host sends it
    for (const float scale : {1.0f, 2.0f}) {
        const std::string suffix = scale == 1.0f ? "-1x.png" : "-2x.png";
        SCOPED_TRACE(suffix);
        for (const char* input : {"Mono", "Stereo"}) {
            SCOPED_TRACE(input);
            // The effect is rebuilt for each input format, so no value is left over from the round
            // before; all five are set again below.
            DAWObjectPanner* panner = objectPanner(input);
            ASSERT_NE(panner, nullptr);
            set(*panner, DAWObjectPanner::kXTag, 0.3);
            set(*panner, DAWObjectPanner::kYTag, 0.75);
            set(*panner, DAWObjectPanner::kZTag, 0.4);
            set(*panner, DAWObjectPanner::kSizeTag, 0.2);
            set(*panner, DAWObjectPanner::kSpreadTag, 70);
            IView* shown = nullptr;
            const std::string name =
                std::string("object-panner-") + (std::string(input) == "Mono" ? "mono" : "stereo");
            // shown is passed only to have the handle's position written to probe.
            ObjectRef<IBitmap> bitmap =
                picture(*panner, "editor", Rect(0, 0, 560, 340), scale, name + suffix, &shown);
            ASSERT_TRUE(bitmap);
            EXPECT_GT(colourCount(*bitmap), 8u);
            // The object's handle is filled with the channel's colour (three quarters opaque).
            ASSERT_NE(probe, Point());
            const Color handle = bitmap->getPixel(static_cast<std::int32_t>(probe.x * scale),
                                                  static_cast<std::int32_t>(probe.y * scale));
            // Red leads green by 140 and blue by 160 in the channel's colour. At three quarters
            // opacity over a neutral grey that leaves 105 and 120, well above the 60 asked for.
            EXPECT_GT(handle.red, handle.green + 60);
            EXPECT_GT(handle.red, handle.blue + 60);
        }
        DAWObjectPanner* panner = objectPanner("Stereo");
        ASSERT_NE(panner, nullptr);
        ObjectRef<IBitmap> micro =
            picture(*panner, "micro", Rect(0, 0, 88, 64), scale, "object-panner-micro" + suffix);
        ASSERT_TRUE(micro);
        EXPECT_GT(colourCount(*micro), 3u);
    }
    // The strip shows the object panner's micro view for a "SpatialObject" panner.
    ASSERT_NE(objectPanner("Stereo"), nullptr);
    // Here the type is set before the strip is built, so the micro view has to be there from the
    // start. The surround test above covers the change on a strip already showing.
    setType("SpatialObject");
    ObjectRef<IView> strip =
        adoptRef(theme->createView("DAWClient/DAWChannel", tree->channel("mixer/channel/ch1")->asUnknown()));
    ObjectRef<IView> window = adoptRef(gui.createWindow(Rect(0, 0, 96, 480), 1));
    ASSERT_TRUE(strip && window->addChild(strip.get()));
    auto* micro = controlOf<PanEffectMicroView>(test::findNamedView(strip.get(), "PanEffectMicro"));
    ASSERT_TRUE(micro && micro->getMicroView());
    // The strip uses the micro class of the display, looked up under a name of its own, not the
    // "PanViewXY" of the editor.
    EXPECT_NE(controlOf<SpatialObjectPanDisplayXYMicro>(
                  test::findNamedView(micro->getMicroView(), "PanViewXYMicro")),
              nullptr);
    const WindowId id = NativeView::from(window.get())->windowState()->id;
    ASSERT_TRUE(test::shootWindow(gui, *backend, id, "object-panner-strip-1x.png"));
    window->removeChild(strip.get());
    std::printf("Object panner pictures in %s\n", TZ_SCREENSHOT_DIR);
}

TEST_F(SurroundPannerPictures, DistributionDisplayOverAFivePointOneModel) {
    ASSERT_TRUE(theme);
    // No part of the program supplies a distribution: a small fake, 5.1 in and out, the right surround
    // channel switched off.
    constexpr float kDeg = 0.017453294f;
    auto model = makeRef<test::FakeSurroundDistribution>();
    using F = test::FakeSurroundPanner;
    // Angles are in degrees for reading and are converted to radians below; -30 becomes about
    // -0.524.
    const struct {
        const char* label;
        float azimuth;
        bool lfe;
    } layout[] = {{"L", -30, false}, {"R", 30, false},    {"C", 0, false},
                  {"LFE", 0, true},  {"Ls", -110, false}, {"Rs", 110, false}};
    for (const auto& speaker : layout) {
        model->speakers.push_back(F::speaker(speaker.azimuth * kDeg, 0, !speaker.lfe, speaker.label));
        // The LFE gets a speaker but no channel, which makes six speakers and five channels.
        // Channels sit at 0.8 of their speaker's angle, so Ls at -110 has its channel at -88 and
        // the two can be told apart in the picture.
        if (!speaker.lfe)
            model->channels.push_back(F::channel(speaker.label, speaker.azimuth * 0.8f * kDeg, 0));
    }
    // Runs once all the channels are there, and before one is switched off, so the reset cannot
    // undo that.
    model->resetChannelStates();
    // One size per channel, in the order L, R, C, Ls, Rs.
    model->sizes = {0.2f, 0.2f, 0.1f, 0.3f, 0.3f};
    // Index 4 counts channels, not speakers: with the LFE left out, it is Rs, which is number 5 in
    // the speaker list.
    model->enabled[4] = false;
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        // The display is made directly instead of by the theme, so it has no style until one is
        // handed to it below.
        ObjectRef<IView> window = adoptRef(gui.createWindow(Rect(0, 0, 300, 300), scale));
        ObjectRef<IView> view = UserControl::make<SurroundDistributionDisplay>(
            Rect(0, 0, 300, 300), static_cast<ISurroundPanner*>(model.get()), 16u, 0u);
        ASSERT_TRUE(window && view);
        // The theme's "Display" style is passed as an object inside a variant, and it is set
        // before the view joins the window, so the first drawing already uses it.
        VariantData style;
        style.type = VariantData::kObject;
        style.object = reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(theme->getStyle("Display")));
        view->setProperty(kViewVisualStyle, style);
        ASSERT_TRUE(window->addChild(view.get()));
        const WindowId id = NativeView::from(window.get())->windowState()->id;
        ObjectRef<IBitmap> shown = test::shootWindow(
            gui, *backend, id, scale == 1.0f ? "distribution-1x.png" : "distribution-2x.png");
        ASSERT_TRUE(shown);
        EXPECT_GT(colourCount(*shown), 8u);
        window->removeChild(view.get());
    }
    std::printf("Distribution pictures in %s\n", TZ_SCREENSHOT_DIR);
}

} // namespace
} // namespace tz

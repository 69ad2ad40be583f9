// Costs of the colour picker's HSL wheel in a 200 x 200 view: a draw after a saturation change (the ring and
// the clipped triangle only copied, the markers drawn), a draw after a hue change (the triangle and its three
// gradients rendered again), and an attach (the 360 arcs of the ring rendered); and reading a palette file
// of 4096 colours.
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/colorpicker/ColorPaletteFile.h"
#include "framework/controls/colorpicker/HSLColorWheel.h"
#include "framework/controls/itemviews/ColorPalette.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/View.h"
#include "platform/system/threads/SignalHandler.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace tz {
namespace {

/** A GUI on the headless back end and a picker whose wheel draws into a bitmap. */
struct WheelBench {
    WheelBench() {
        ZorvSetMessageFactory([](const char* id) -> IMessage* { return new Message(MutableCString(id)); });
        ZorvSetChangedMessage(makeRef<Message>(MutableCString("changed")).get());
        IGUI& gui = ZorvGetGUI();
        gui.setBackend(std::make_shared<HeadlessBackend>());
        gui.startup(nullptr);
        registerItemViews();
        picker = makeRef<ColorPicker>();
        view = adoptRef(picker->makeView("HSLColorWheel", Variant(), Rect(0, 0, 200, 200)));
        auto host = adoptRef(tz::queryInterface<IViewControllerHost>(view.get()));
        wheel = host ? unknown_cast<ColorPicker::HSLColorWheel>(host->getController()) : nullptr;
        target = adoptRef(ZorvCreateBitmap(200, 200, kBitmapARGB32, 1));
        port = adoptRef(target->createPort());
        wheel->onAttached(nullptr);
        draw();
    }
    void draw() {
        ViewEvent event;
        event.port = port.get();
        event.rect = Rect(0, 0, 200, 200);
        wheel->draw(event);
    }
    IParameter& field(const char* name) { return *picker->findParameter(name); }

    ObjectRef<ColorPicker> picker;
    ObjectRef<IView> view;
    ColorPicker::HSLColorWheel* wheel = nullptr;
    ObjectRef<IBitmap> target;
    ObjectRef<IGraphicsPort> port;
};

WheelBench& bench() {
    static WheelBench* made = new WheelBench; // lives for the process: the GUI outlives the benchmarks
    return *made;
}

void WheelDrawAfterSaturationChange(benchmark::State& state) {
    WheelBench& b = bench();
    double saturation = 0.25;
    for (auto _ : state) {
        saturation = saturation == 0.25 ? 0.75 : 0.25;
        b.field("saturation").setValue(Variant(saturation), false);
        b.draw();
    }
    state.counters["triangleRenders"] = b.wheel->getTriangleRenders();
}
BENCHMARK(WheelDrawAfterSaturationChange)->Unit(benchmark::kMicrosecond);

void WheelDrawAfterHueChange(benchmark::State& state) {
    WheelBench& b = bench();
    std::int32_t hue = 0;
    for (auto _ : state) {
        hue = (hue + 7) % 360;
        b.field("hue").setValue(Variant(hue), false);
        b.draw();
    }
}
BENCHMARK(WheelDrawAfterHueChange)->Unit(benchmark::kMicrosecond);

void WheelAttach(benchmark::State& state) {
    WheelBench& b = bench();
    for (auto _ : state)
        b.wheel->onAttached(nullptr);
}
BENCHMARK(WheelAttach)->Unit(benchmark::kMillisecond);

void PaletteFileLoad4096(benchmark::State& state) {
    registerItemViews();
    ObjectRef<IColorPalette> palette = adoptRef(createColorPalette());
    std::string document = R"({"colors":[)";
    for (std::int32_t i = 0; i < ColorPaletteFile::kMaxFileColors; ++i)
        document += (i ? ",\"" : "\"") +
                    ColorPaletteFile::colorText(0xFF000000u | static_cast<std::uint32_t>(i)) + "\"";
    document += "]}";
    auto file = makeRef<ColorPaletteFile>(palette.get());
    auto stream = makeRef<MemoryStream>();
    (void)stream->write(document.data(), static_cast<std::int32_t>(document.size()));
    for (auto _ : state) {
        stream->seek(0, 0);
        benchmark::DoNotOptimize(file->loadFromStream(*stream));
    }
    state.counters["colors"] = palette->countColors();
}
BENCHMARK(PaletteFileLoad4096)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tz

/*
 * Holds colours as 32-bit words in a bounded list and shows such a list as the rows of an item
 * view with one focused colour. A palette takes its metrics and colours from a visual style, or
 * has them inserted and removed, and sends "changed" after its colours change. The list model
 * observes the attached palette: that message brings its focus back into range and reloads the
 * connected views. Focus changes reach the model from a view or through its own setters, and
 * setFocusIndex sends "focusColorChanged" when the index moves. A palette shared by the program is
 * made on first request and held by an object on the kernel's clean-up list.
 */
#include "framework/controls/itemviews/ColorPalette.h"

#include "foundation/objects/core/String.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/components/RootComponent.h"
#include "framework/controls/itemviews/ItemViewFaces.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tz {

DEFINE_CLASS(ColorPalette, Object, "ColorPalette");
DEFINE_CLASS(PaletteListModel, Object, "PaletteListModel");

IColorPalette* createColorPalette() {
    void* out = nullptr;
    if (ZorvGetPlugInManager().createInstance(kColorPaletteClass, IColorPalette::iid, &out) != kResultOk)
        return nullptr;
    return static_cast<IColorPalette*>(out);
}

/** Holds the palette until the kernel's clean-up releases it, and tells its owner when it goes. */
class StylePalette::Holder : public Object {
public:
    // Keeps a reference to the owner's pointer, not a copy of it, so the StylePalette has to
    // outlive its holder.
    explicit Holder(Holder*& owner) : owner(owner) {}
    ~Holder() override {
        // After a reset the owner's pointer is null or already names a newer holder; the
        // comparison keeps a late destructor from clearing that one.
        if (owner == this) owner = nullptr;
    }
    ObjectRef<IColorPalette> palette TZ_GUARDED_BY(theMainThread);

private:
    Holder*& owner;
};

// Makes the holder first and then the palette inside it, so a failed creation leaves an empty
// holder and the next call tries again.
IColorPalette* StylePalette::get() {
    TZ_ASSERT_MAIN_THREAD();
    if (!holder) {
        auto made = makeRef<Holder>(holder);
        holder = made.get();
        // The only counted reference goes to the clean-up list; the member stays a plain pointer,
        // which the holder's destructor sets to null.
        Kernel::instance().addToCleanupList(made.detach());
    }
    // Made again while no palette class was there.
    if (!holder->palette) {
        holder->palette = adoptRef(createColorPalette());
        // The style is read only when a palette has just been made. Later calls return the same
        // palette without looking at the theme, until reset drops it.
        if (holder->palette)
            if (auto theme = adoptRef(tz::queryInterface<ITheme>(RootComponent::instance().getTheme())))
                if (IVisualStyle* style = theme->getStyle(styleName)) holder->palette->initFromStyle(style);
    }
    return holder->palette.get();
}

// Releases the palette at once, though the emptied holder stays on the clean-up list. The next get
// therefore makes a second holder.
void StylePalette::reset() {
    TZ_ASSERT_MAIN_THREAD();
    if (holder) holder->palette = nullptr;
    holder = nullptr;
}

namespace {

// Packs red into the lowest byte and alpha into the highest: red 0x11, green 0x22, blue 0x33 and
// alpha 0xFF give 0xFF332211. getItemTitle takes the word apart in the same order.
std::uint32_t wordOf(const Color& c) {
    return static_cast<std::uint32_t>(c.red) | static_cast<std::uint32_t>(c.green) << 8 |
           static_cast<std::uint32_t>(c.blue) << 16 | static_cast<std::uint32_t>(c.alpha) << 24;
}

// Reads a style number as an integer within low and high. The value is clamped while still a
// float, because converting a NaN or an out-of-range float to an integer is undefined. With a
// range of 1 to 64, 100 gives 64 and 8.9 gives 8.
std::int32_t metric(const IVisualStyle& style, const char* key, std::int32_t fallback, std::int32_t low,
                    std::int32_t high) {
    const float value = style.getMetric(key, static_cast<float>(fallback));
    if (!std::isfinite(value)) return fallback;
    return static_cast<std::int32_t>(std::clamp(value, static_cast<float>(low), static_cast<float>(high)));
}

/** The colours of an image, one a pixel, line by line; at most most of them. None for an image without
    pixels or of more pixels than a palette holds. The image is drawn once at its own size, so any image a
    theme holds (a picture or a drawing) gives its colours. */
std::vector<std::uint32_t> colorsOfImage(IImage& image, std::int32_t most) {
    const std::int32_t width = image.getWidth();
    const std::int32_t height = image.getHeight();
    // The limit is divided by the width instead of multiplying width by height, so a huge image
    // cannot overflow the test.
    if (width <= 0 || height <= 0 || height > IColorPalette::kMaxColors / width) return {};
    auto bitmap = adoptRef(ZorvGetGraphicsHelper().createBitmap(width, height, kBitmapARGB32, 1.0f));
    if (!bitmap) return {};
    {
        // The inner block releases the port before the pixels are read back.
        auto port = adoptRef(bitmap->createPort());
        if (!port) return {};
        const RectF whole(0, 0, static_cast<float>(width), static_cast<float>(height));
        port->drawImage(&image, whole, whole, 0);
    }
    std::vector<std::uint32_t> read;
    for (std::int32_t y = 0; y < bitmap->getPixelHeight(); ++y)
        for (std::int32_t x = 0; x < bitmap->getPixelWidth(); ++x) {
            // Tested before each pixel is added, so the result can end in the middle of a line
            // with exactly the number asked for.
            if (static_cast<std::int32_t>(read.size()) >= most) return read;
            read.push_back(wordOf(bitmap->getPixel(x, y)));
        }
    return read;
}

} // namespace

// ---- ColorPalette ----------------------------------------------------------------------------------------

ColorPalette::ColorPalette(const ColorPalette& other)
    : Implements(), colors(other.colors), columns(other.columns), cellSize(other.cellSize),
      maxCount(other.maxCount) {}

Object* ColorPalette::clone() const { return new ColorPalette(*this); }

// Leaves color untouched when it returns false. The methods that step through the palette rely on
// this range check to stop at both ends.
bool ColorPalette::getColorAt(std::uint32_t& color, std::int32_t index) const {
    if (index < 0 || index >= countColors()) return false;
    color = colors[static_cast<std::size_t>(index)];
    return true;
}

// Returns the first match, so of two equal colours the one with the lower index is found.
std::int32_t ColorPalette::indexOf(std::uint32_t color) const {
    const auto found = std::find(colors.begin(), colors.end(), color);
    return found == colors.end() ? -1 : static_cast<std::int32_t>(found - colors.begin());
}

// The current metrics serve as fallbacks, so a key missing in the style keeps what the palette
// had. The result is true as soon as the object is a visual style, even if it gives no colours;
// "changed" is sent only when colours were replaced.
bool ColorPalette::initFromStyle(IUnknown* styleObject) {
    ObjectRef<IVisualStyle> style = adoptRef(tz::queryInterface<IVisualStyle>(styleObject));
    if (!style) return false;
    columns = metric(*style, "columns", columns, 1, 64);
    cellSize = metric(*style, "cellsize", cellSize, 4, 256);
    maxCount = metric(*style, "maxcount", maxCount, 1, kMaxColors);
    // The colours of an image part ("colors"), else the style's colour list.
    std::vector<std::uint32_t> read;
    if (IImage* image = style->getImage("colors")) read = colorsOfImage(*image, maxCount);
    // A colour is there when two different defaults give the same answer.
    char key[32];
    // An image that gave colours sets the bound to 0 and the loop is skipped. Otherwise the list
    // ends at the first missing number: "color0", "color1" and "color3" give two colours.
    for (std::int32_t i = 0, listed = read.empty() ? maxCount : 0; i < listed; ++i) {
        std::snprintf(key, sizeof key, "color%d", static_cast<int>(i));
        const Color a = style->getColor(key, Color(0, 0, 0, 0));
        const Color b = style->getColor(key, Color(255, 255, 255, 255));
        if (wordOf(a) != wordOf(b)) break;
        read.push_back(wordOf(a));
    }
    // "maxcount" bounds the colours a style gives, not the palette: a longer one loaded from a file stays.
    if (!read.empty()) {
        colors = std::move(read);
        signalChanged();
    }
    return true;
}

// Inserts as many of the leading colours as there is room for; with room for 2, a request for 5
// takes the first 2 and still returns true. An index below 0 or past the end appends.
bool ColorPalette::insertColors(const std::uint32_t* newColors, std::int32_t count, std::int32_t index) {
    if (!newColors || count <= 0) return false;
    const std::int32_t room = kMaxColors - countColors();
    const std::int32_t taken = std::min(count, room);
    if (taken <= 0) return false;
    const std::int32_t at = index < 0 || index > countColors() ? countColors() : index;
    colors.insert(colors.begin() + at, newColors, newColors + taken);
    signalChanged();
    return true;
}

// A colour not in the palette leads to the first one, and the last colour has no successor: with
// three colours, the one at index 2 asks for index 3 and gets false. There is no wrapping round.
bool ColorPalette::getNextColor(std::uint32_t& next, std::uint32_t current) const {
    const std::int32_t at = indexOf(current);
    return getColorAt(next, at < 0 ? 0 : at + 1);
}

// Mirrors getNextColor: an unknown colour leads to the last one, and index 0 asks for -1, which
// getColorAt refuses. In an empty palette the result is false as well.
bool ColorPalette::getPreviousColor(std::uint32_t& previous, std::uint32_t current) const {
    const std::int32_t at = indexOf(current);
    return getColorAt(previous, at < 0 ? countColors() - 1 : at - 1);
}

bool ColorPalette::removeColors(std::int32_t start, std::int32_t count) {
    if (start < 0 || start >= countColors()) return false;
    // A negative count means up to the end. The count is cut to what is left before it is added to
    // start, so a very large one cannot overflow: with 5 colours, start 3 and count 10 end at 5.
    const std::int32_t end = count < 0 ? countColors() : start + std::min(count, countColors() - start);
    if (end <= start) return false;
    colors.erase(colors.begin() + start, colors.begin() + end);
    signalChanged();
    return true;
}

// ---- PaletteListModel ------------------------------------------------------------------------------------

PaletteListModel::~PaletteListModel() { observe(false); }

// Acts on the palette held at the moment of the call, so attach has to call it with false before
// it changes the palette and with true afterwards.
void PaletteListModel::observe(bool state) {
    if (!palette) return;
    if (auto subject = adoptRef(tz::queryInterface<ISubject>(palette.get()))) {
        if (state)
            subject->addObserver(this);
        else
            subject->removeObserver(this);
    }
}

// A view that connects twice is kept once, so it reloads once per change and a single disconnect
// removes it.
void PaletteListModel::connectView(IUnknown* view) {
    if (view && std::find(views.begin(), views.end(), view) == views.end()) views.push_back(view);
}

void PaletteListModel::disconnectView(IUnknown* view) {
    views.erase(std::remove(views.begin(), views.end(), view), views.end());
}

void PaletteListModel::updateViews() {
    // Copied: a view may disconnect while it reloads.
    const std::vector<IUnknown*> shown = views;
    for (IUnknown* view : shown)
        if (auto itemView = adoptRef(tz::queryInterface<IItemView>(view))) itemView->reload();
}

std::int32_t PaletteListModel::getItemCount() { return countRows(); }

// Writes the colour as hexadecimal red, green and blue without alpha: 0xFF332211 becomes
// "#112233". The row is clamped before it is narrowed to 32 bits, so a huge one cannot wrap to a
// valid index. The empty entry has no title.
bool PaletteListModel::getItemTitle(String& title, const ItemIndex& item) {
    std::uint32_t color = 0;
    if (item.kind != ItemIndex::kRow || !palette ||
        !palette->getColorAt(
            color, static_cast<std::int32_t>(std::clamp<std::int64_t>(item.getRow(), -1, INT32_MAX))))
        return false;
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF,
                  (color >> 16) & 0xFF);
    title = String::fromUTF8(text);
    return true;
}

bool PaletteListModel::itemFocused(const ItemIndex& item) {
    if (item.kind != ItemIndex::kRow) return false;
    setFocusIndex(static_cast<std::int32_t>(std::clamp<std::int64_t>(item.getRow(), -1, INT32_MAX)));
    return true;
}

bool PaletteListModel::drawCell(const ItemIndex& item, std::int32_t, const CellDrawInfo& info) {
    std::uint32_t color = 0;
    if (!info.port || item.kind != ItemIndex::kRow || !palette) return false;
    const auto row = static_cast<std::int32_t>(std::clamp<std::int64_t>(item.getRow(), -1, INT32_MAX));
    if (row == countColors() && row < countRows()) return true; // the empty entry: an empty cell
    if (!palette->getColorAt(color, row)) return false;
    const Rect& r = info.rect;
    // The swatch is inset by 2 on each side, so neighbouring colours stay apart and the row's
    // background shows around them.
    info.port->fillRect(RectF(static_cast<float>(r.left + 2), static_cast<float>(r.top + 2),
                              static_cast<float>(r.right - 2), static_cast<float>(r.bottom - 2)),
                        Brush(Color::fromWord(color)));
    return true;
}

// Sets the focus to -1 directly, without "focusColorChanged"; views hear of the new palette
// through the reload. The setting for the empty entry is kept from one palette to the next.
void PaletteListModel::attach(IColorPalette* newPalette, IUnknown* newParam, IUnknown* newController) {
    observe(false);
    palette.assign(newPalette);
    colorParam.assign(newParam);
    controller.assign(newController);
    observe(true);
    focus = -1;
    updateViews();
}

void PaletteListModel::reset() { attach(nullptr, nullptr, nullptr); }

// Clamps to the rows, the empty entry included: with 5 rows, index 9 becomes 4. The new index is
// stored before the message goes out, so an observer that asks for the focused colour gets the new
// one.
void PaletteListModel::setFocusIndex(std::int32_t index) {
    const std::int32_t count = countRows();
    const std::int32_t next = index < 0 || count == 0 ? -1 : std::min(index, count - 1);
    if (next == focus) return;
    focus = next;
    Message message{MutableCString("focusColorChanged")};
    signal(message);
}

bool PaletteListModel::getFocusedColor(std::uint32_t& color) const {
    if (!palette || focus < 0) return false;
    if (focus == countColors() && focus < countRows()) {
        color = 0; // the empty entry: transparent
        return true;
    }
    return palette->getColorAt(color, focus);
}

bool PaletteListModel::setFocusedColor(std::uint32_t color) {
    // The empty entry's index equals the number of colours, so this test refuses it too: it has no
    // colour to replace.
    if (!palette || focus < 0 || focus >= palette->countColors()) return false;
    const std::int32_t at = focus;
    // The focus is let go while the colour is replaced: the palette's "changed" in between, one colour
    // short, would otherwise move a focus on the last colour.
    focus = -1;
    // Removal comes first because a full palette has no room for an insertion. For a focus at
    // index 3 of 4 colours, three are left in between and the new one goes back in at 3.
    const bool replaced = palette->removeColors(at, 1) && palette->insertColors(&color, 1, at);
    const std::int32_t count = palette->countColors();
    focus = count == 0 ? -1 : std::min(at, count - 1);
    return replaced;
}

bool PaletteListModel::appendColor(std::uint32_t color) {
    if (!palette || !palette->insertColors(&color, 1, -1)) return false;
    setFocusIndex(palette->countColors() - 1);
    return true;
}

bool PaletteListModel::removeFocusedColor() {
    const std::int32_t removed = focus;
    if (!palette || removed < 0 || removed >= countColors()) return false;
    // The focus is let go first, so the palette's "changed" does not move it as well; the colour at the
    // focus changes even when the index stays, so it is announced again.
    focus = -1;
    // A refused removal puts the focus back silently, since nothing changed.
    if (!palette->removeColors(removed, 1)) {
        focus = removed;
        return false;
    }
    const std::int32_t count = palette->countColors();
    // With 4 colours, removing index 3 moves the focus to 2, while removing index 1 keeps 1, which
    // now names the colour that followed. The count is the palette's, so the empty entry does not
    // receive the focus.
    setFocusIndex(count == 0 ? -1 : std::min(removed, count - 1));
    return true;
}

void PaletteListModel::showEmptyEntry(bool state) {
    if (emptyEntry == state) return;
    emptyEntry = state;
    // Only hiding can put the focus out of range: the empty entry was the last row, and countRows
    // already leaves it out here.
    if (focus >= countRows()) setFocusIndex(-1);
    updateViews();
}

void PaletteListModel::notify(ISubject* subject, IMessage& message) {
    // isSameObject is used because the sender arrives as a different interface of the palette than
    // the one held, so plain pointers may differ.
    if (palette && subject && isSameObject(subject, palette.get()) &&
        std::strcmp(message.getID().str(), "changed") == 0) {
        // When no rows are left this passes -1, which clears the focus.
        if (focus >= countRows()) setFocusIndex(countRows() - 1);
        updateViews();
        return;
    }
    Object::notify(subject, message);
}

} // namespace tz

// The GUI's colour palette object and the palette list model that shows a palette in an item view and
// keeps the focused colour for the colour picker.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/kernel/ComponentSupport.h"
#include "framework/application/parameters/IParamFaces.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <vector>

namespace tz {

/** A new palette object through the plug-in manager (the caller's reference), or null. */
IColorPalette* createColorPalette();

/** A palette shared by the whole program, read from a style of the application's theme when first asked
    for and kept until the framework shuts down (on the kernel's clean-up list); made again when asked
    after reset, or after no palette class was there. Main thread. */
class StylePalette {
public:
    explicit constexpr StylePalette(const char* styleName) : styleName(styleName) {}
    StylePalette(const StylePalette&) = delete;
    StylePalette& operator=(const StylePalette&) = delete;

    /** The palette (not retained), or null when no palette can be made. */
    IColorPalette* get();
    /** Lets the palette go: the next get reads the style again. */
    void reset();

private:
    class Holder;
    const char* styleName;
    Holder* holder TZ_GUARDED_BY(theMainThread) = nullptr; // owned by the kernel's clean-up list
};

/** The palette {26368A5A-…}: up to kMaxColors colours; observers hear "changed" when they change. Its
    drawing metrics come from a visual style with the colours ("columns", "cellsize", "maxcount": the most
    colours the style gives; the colours from the image "colors", one a pixel line by line, else the
    colours "color0", "color1", … in order). */
class ColorPalette : public Implements<Object, IPalette, IColorPalette> {
    DECLARE_CLASS(ColorPalette, Object)
public:
    ColorPalette() = default;
    ColorPalette(const ColorPalette& other);
    ColorPalette& operator=(const ColorPalette&) = delete;
    Object* clone() const override;

    std::int32_t getColumns() const { return columns; }
    std::int32_t getCellSize() const { return cellSize; }
    std::int32_t getMaxCount() const { return maxCount; }

    // IPalette
    std::int32_t countEntries() const override { return countColors(); }
    // IColorPalette
    std::int32_t countColors() const override { return static_cast<std::int32_t>(colors.size()); }
    bool getColorAt(std::uint32_t& color, std::int32_t index) const override;
    std::int32_t indexOf(std::uint32_t color) const override;
    /** Reads the metrics, and the colours when the style has any (replacing the palette's). */
    bool initFromStyle(IUnknown* style) override;
    /** Inserts what fits below kMaxColors; false when nothing did (or the arguments make no sense). */
    bool insertColors(const std::uint32_t* newColors, std::int32_t count, std::int32_t index) override;
    bool getNextColor(std::uint32_t& next, std::uint32_t current) const override;
    bool getPreviousColor(std::uint32_t& previous, std::uint32_t current) const override;
    bool removeColors(std::int32_t start, std::int32_t count) override;

private:
    std::vector<std::uint32_t> colors;
    std::int32_t columns = 8;
    std::int32_t cellSize = 18;
    std::int32_t maxCount = kMaxColors;
};

/** The palette list model's face. */
class IPaletteListModel : public IUnknown {
public:
    static constexpr UID iid{0x7B03EFB8, 0x6A40, 0x41D2, 0x94, 0xC8, 0xCE, 0x58, 0x72, 0xF2, 0x3E, 0xA9};

    /** Shows palette (retained, observed; null shows none) for a colour parameter and its controller
        (both retained, may be null); the focus goes to -1. */
    virtual void attach(IColorPalette* palette, IUnknown* colorParam, IUnknown* controller) = 0;
    virtual IColorPalette* getPalette() const = 0;
    /** Drops the palette and the parameter. */
    virtual void reset() = 0;
    /** -1 without a focus. */
    virtual std::int32_t getFocusIndex() const = 0;
    /** Clamped to the colours (-1 clears); observers hear "focusColorChanged" when it moves. */
    virtual void setFocusIndex(std::int32_t index) = 0;
    virtual bool getFocusedColor(std::uint32_t& color) const = 0;
    /** Replaces the focused colour. */
    virtual bool setFocusedColor(std::uint32_t color) = 0;
    /** Appends a colour and focuses it. */
    virtual bool appendColor(std::uint32_t color) = 0;
    /** Removes the focused colour (not the empty entry). */
    virtual bool removeFocusedColor() = 0;
    /** Shows, or not, an empty entry after the palette's colours: "no colour", the transparent colour when
        focused. It is a row of the list only, never a colour of the palette. Hidden, a focus on it goes. */
    virtual void showEmptyEntry(bool state) = 0;

protected:
    ~IPaletteListModel() = default;
};

/** The palette list model {60EDF04B-…}: an item source with one row per colour (drawn as a swatch), the empty
    entry when shown, and the focus of the colour picker. A view's focus moves the model's. */
class PaletteListModel : public Implements<Object, IItemModel, IPaletteListModel> {
    DECLARE_CLASS(PaletteListModel, Object)
public:
    PaletteListModel() = default;
    ~PaletteListModel() override;

    // IItemModel
    void connectView(IUnknown* view) override;
    void disconnectView(IUnknown* view) override;
    std::int32_t getItemCount() override;
    bool getItemTitle(String& title, const ItemIndex& item) override;
    bool itemFocused(const ItemIndex& item) override;
    bool drawCell(const ItemIndex& item, std::int32_t column, const CellDrawInfo& info) override;

    // IPaletteListModel
    void attach(IColorPalette* palette, IUnknown* colorParam, IUnknown* controller) override;
    IColorPalette* getPalette() const override { return palette.get(); }
    void reset() override;
    std::int32_t getFocusIndex() const override { return focus; }
    void setFocusIndex(std::int32_t index) override;
    bool getFocusedColor(std::uint32_t& color) const override;
    bool setFocusedColor(std::uint32_t color) override;
    bool appendColor(std::uint32_t color) override;
    bool removeFocusedColor() override;
    void showEmptyEntry(bool state) override;

    void notify(ISubject* subject, IMessage& message) override;

private:
    void observe(bool state);
    void updateViews();
    std::int32_t countColors() const { return palette ? palette->countColors() : 0; }
    /** The colours, and the empty entry when shown. */
    std::int32_t countRows() const { return countColors() + (emptyEntry && palette ? 1 : 0); }

    ObjectRef<IColorPalette> palette;
    ObjectRef<IUnknown> colorParam;
    ObjectRef<IUnknown> controller;
    std::vector<IUnknown*> views; // not retained: a view disconnects before it goes
    std::int32_t focus = -1;
    bool emptyEntry = false;
};

/** The classes made through the plug-in manager. */
inline constexpr UID kPaletteListModelClass{0x60EDF04B, 0x5A5B, 0x433D, 0x90, 0xCF, 0x3B,
                                            0x64,       0x8D,   0x07,   0x4E, 0x46};

} // namespace tz

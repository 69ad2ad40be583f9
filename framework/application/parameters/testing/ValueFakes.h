// Small stand-ins for the objects that parameters take as values: a colour palette, a palette of tools (a
// palette without colours), a text model and an image.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "framework/application/parameters/IParamFaces.h"
#include "platform/gui/graphics/GraphicsObjects.h"

#include <cstdint>
#include <vector>

namespace tz::test {

/** A palette of colour words that steps forward and back without wrapping; announces "changed" when its
    colours are replaced. */
class FakeColorPalette : public Implements<Object, IPalette, IColorPalette> {
public:
    explicit FakeColorPalette(std::vector<std::uint32_t> colors = {}) : colors(std::move(colors)) {}

    void setColors(std::vector<std::uint32_t> newColors) {
        colors = std::move(newColors);
        signalChanged();
    }

    std::int32_t countEntries() const override { return countColors(); }
    std::int32_t countColors() const override { return static_cast<std::int32_t>(colors.size()); }
    bool getColorAt(std::uint32_t& color, std::int32_t index) const override {
        if (index < 0 || index >= countColors()) return false;
        color = colors[static_cast<std::size_t>(index)];
        return true;
    }
    bool getNextColor(std::uint32_t& next, std::uint32_t current) const override {
        const std::int32_t at = indexOf(current);
        return getColorAt(next, at < 0 ? 0 : at + 1);
    }
    bool getPreviousColor(std::uint32_t& previous, std::uint32_t current) const override {
        const std::int32_t at = indexOf(current);
        return getColorAt(previous, at < 0 ? countColors() - 1 : at - 1);
    }

private:
    std::int32_t indexOf(std::uint32_t color) const override {
        for (std::size_t i = 0; i < colors.size(); ++i)
            if (colors[i] == color) return static_cast<std::int32_t>(i);
        return -1;
    }
    std::vector<std::uint32_t> colors;
};

/** A palette that only counts its entries (as a tool palette does). */
class FakeEntryPalette : public Implements<Object, IPalette> {
public:
    explicit FakeEntryPalette(std::int32_t entries) : entries(entries) {}
    std::int32_t countEntries() const override { return entries; }

private:
    std::int32_t entries;
};

/** A text model holding its text. */
class FakeTextModel : public Implements<Object, ITextModel> {
public:
    explicit FakeTextModel(const char* initial = "") : text(initial) {}
    void getText(String& out) const override { out = text; }
    void setText(const String& newText) override { text = newText; }

    String text;
};

/** A one-frame image of a fixed size that draws nothing. */
class FakeImage : public Implements<Object, IImage> {
public:
    std::int32_t getWidth() const override { return 16; }
    std::int32_t getHeight() const override { return 16; }
    float getScale() const override { return 1.0f; }
    std::int32_t getFormat() const override { return 0; }
    std::int32_t getFrameCount() const override { return 1; }
    std::int32_t getFrameIndex(const char*) const override { return -1; }
    const char* getFrameName(std::int32_t) const override { return ""; }
};

} // namespace tz::test

// ColorManipulator: recolours outside colours (channel colours, colour parameters) for one visual style,
// keeping their hue and pulling saturation and brightness toward the style's reference colour; every
// result is remembered per parameter set.
#pragma once

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Object.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/Theme.h"

#include <cstdint>
#include <deque>

namespace tz {

class ColorManipulator : public Object {
    DECLARE_CLASS(ColorManipulator, Object)
public:
    /** Most results kept per set: colours come from hosts too, so the oldest go beyond this. */
    static constexpr std::int32_t kMaxCachedColors = 1024;

    /** The values before a style is read; with a style, reads it at once (the style is not retained: it
        must outlive the manipulator). */
    explicit ColorManipulator(IVisualStyle* style = nullptr);
    /** Every value field and the style; caches of its own, empty. */
    ColorManipulator(const ColorManipulator& other);
    ColorManipulator& operator=(const ColorManipulator&) = delete;
    ~ColorManipulator() override;

    Object* clone() const override;

    /** The recolouring of one colour with one parameter set: alpha becomes the opacity's byte, the hue
        stays, saturation (unless grey) and value move toward the reference by their weights. */
    static void colorize(Color& color, float referenceSaturation, float referenceValue,
                         float saturationWeight, float luminanceWeight, float opacity);

    /** Reads the style's keys (a null style gives every default) and empties both caches. */
    void loadStyle(IVisualStyle* style);
    /** Replaces the colour by its recoloured form in the normal or the selected set; transparent black
        becomes the set's transparent colour. */
    void adjustColor(Color& color, bool selected);

    IVisualStyle* getStyle() const { return style; }
    std::int32_t countCached(bool selected) const;
    /** The manipulator's reference count (the shared list of the colourised views reads it). */
    std::int32_t countReferences() const { return refCount.load(std::memory_order_relaxed); }

    // The parameter sets, as read from the style (or their values before).
    float saturationWeight = 0.5f;
    float saturationWeightSelected = 0.5f;
    float luminanceWeight = 0.5f;
    float luminanceWeightSelected = 0.5f;
    float referenceSaturation = 0.5f;
    float referenceSaturationSelected = 0.5f;
    float referenceValue = 0.5f;
    float referenceValueSelected = 0.5f;
    float opacity = 1.0f;
    float opacitySelected = 1.0f;
    Color transparentSelected = kColorBlack;
    Color transparentNormal = kColorBlack;

private:
    /** The input colour's word in the low half, the result's in the high half. */
    using Cache = std::deque<std::uint64_t>;

    Cache& cacheOf(bool selected) { return selected ? selectedCache : normalCache; }
    void clearCaches();

    Cache normalCache;
    Cache selectedCache;
    IVisualStyle* style = nullptr; // not counted: the key of the views' shared list
};

} // namespace tz

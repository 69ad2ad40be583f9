/*
 * Makes themes from parsed theme data and answers for their colours, fonts, images, styles and
 * forms. A theme and its styles share one ThemeState, so a scheme colour set through the theme
 * shows in a style's next lookup, and a generation count tells styles to remake their gradients.
 * The constructor fills in colours, fonts and images before palettes, cursors and styles, which
 * look them up by name. Images are decoded on first use. createView builds a form's views
 * recursively, asking themeManagerServices for control classes and hooks, and turns to the
 * built-in theme for a form it lacks.
 */
#include "platform/gui/themes/ThemeObjects.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/themes/StringTable.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/core/Resources.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"
#include "platform/text/TextString.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace tz {
namespace {

// Starts at 1, so no style gets identity 0. The atomic count gives styles different numbers even
// if they are made on different threads, and a number does not come back as the address of a
// released style could.
std::atomic<std::uint64_t> nextStyleIdentity{1};

/** A theme colour as it stands now. */
struct ColorSlot {
    std::string name;
    // Empty for a colour that belongs to no scheme; such a colour gets no index in schemeColors
    // and so keeps its value.
    std::string scheme;
    // Stays as the document gives it while current changes, so a scheme colour can be put back.
    Color original;
    Color current;
    std::optional<std::int32_t> number;
};

/** What a theme and its styles share; styles keep it alive when they outlive their theme. */
struct ThemeState {
    // Other fields keep pointers to these slots (schemeColors here, numbered in Theme). They hold
    // because a std::map does not move its elements; slots must not be erased, nor the container
    // changed to one that moves them.
    std::map<std::string, ColorSlot, std::less<>> colors;
    // The position in this list is the index that getSchemeColor and setSchemeColor take.
    std::vector<ColorSlot*> schemeColors; // in name order
    std::map<std::string, Font, std::less<>> fonts;
    // Mutable because the const findImage moves an image here from deferredImages once it is
    // decoded. The map's reference keeps the image alive for callers, who get a plain pointer.
    mutable std::map<std::string, ObjectRef<IImage>, std::less<>> images;
    /** Images, decoded on first use: the pixels and the readers' code are paid for only by a program that
        shows them (a theme holds the images of every page and editor). */
    mutable std::map<std::string, std::function<ObjectRef<IImage>()>, std::less<>> deferredImages;
    /** Grows with every scheme colour change: styles rebuild their gradients when it moved. */
    std::uint64_t generation = 0;

    const ColorSlot* findColor(const std::string& name) const {
        const auto found = colors.find(name);
        return found == colors.end() ? nullptr : &found->second;
    }
    /** Whether the theme has the image, decoded or not. */
    bool hasImage(const std::string& name) const {
        return images.find(name) != images.end() || deferredImages.find(name) != deferredImages.end();
    }
    /** The image, decoded now when it waited; null when there is none or it cannot be read. */
    IImage* findImage(const std::string& name) const {
        if (const auto found = images.find(name); found != images.end()) return found->second.get();
        const auto waiting = deferredImages.find(name);
        if (waiting == deferredImages.end()) return nullptr;
        // The function is taken out and its entry erased before it runs. If decoding fails, the
        // name is in neither map: later calls return null at once, with no second try and no
        // repeated warning.
        const std::function<ObjectRef<IImage>()> make = std::move(waiting->second);
        deferredImages.erase(waiting);
        ObjectRef<IImage> made = make();
        if (!made) return nullptr;
        return images.emplace(name, std::move(made)).first->second.get();
    }
};

VariantData textValue(IString* text) {
    VariantData value;
    value.type = VariantData::kString;
    value.string = text;
    return value;
}

VariantData objectValue(IUnknown* object) {
    VariantData value;
    value.type = VariantData::kObject;
    // The pointer is merely carried in this member, not converted, so nothing may call it as an
    // IScriptable.
    value.object = reinterpret_cast<IScriptable*>(object); // the view reads it back as IUnknown
    return value;
}

VariantData intValue(std::int64_t number) {
    VariantData value;
    value.type = VariantData::kInt;
    value.intValue = number;
    return value;
}

bool setText(IView& view, std::int32_t property, const std::string& text) {
    // The length passed is the number of UTF-8 bytes, not of characters. The reference in string
    // lasts until setProperty has returned.
    auto string = adoptRef(
        ZorvCreateStringFromCString(kEncodingUTF8, text.c_str(), static_cast<std::int32_t>(text.size())));
    return string && view.setProperty(property, textValue(string.get()));
}

// ---- styles --------------------------------------------------------------------------------------------

class ThemeStyle final : public Counted<IVisualStyle> {
public:
    ThemeStyle(std::string name, std::shared_ptr<ThemeState> state)
        : name(std::move(name)), state(std::move(state)), identity(nextStyleIdentity.fetch_add(1)) {}

    /** Takes the document's entries: a later entry of a key replaces an earlier one. */
    void addEntries(const std::vector<ThemeStyleEntry>& documentEntries) {
        // References are treated by kind. A font is copied in now, while a colour keeps its name
        // and is looked up at each read, so it follows scheme changes. An entry with an unknown
        // font or image is skipped, which leaves an earlier entry of the same key in place; an
        // unknown colour is not noticed here and later gives the caller's default.
        for (const ThemeStyleEntry& written : documentEntries) {
            Entry entry;
            entry.data = written;
            if (written.kind == ThemeStyleEntry::kFont && !written.fontReference.empty()) {
                const auto font = state->fonts.find(written.fontReference);
                if (font == state->fonts.end()) {
                    themeManagerServices::warn("style \"" + name + "\": no font \"" + written.fontReference +
                                               "\"");
                    continue;
                }
                entry.data.font = font->second;
            }
            if (written.kind == ThemeStyleEntry::kImage) {
                if (!state->hasImage(written.image)) {
                    themeManagerServices::warn("style \"" + name + "\": no image \"" + written.image + "\"");
                    continue;
                }
                // A decoded image is taken now; one that waits is decoded when the style is first asked.
                if (state->images.count(written.image)) entry.object.assign(state->findImage(written.image));
            }
            // Entries are found by key alone, so a key has one kind at a time: a metric written
            // after a colour of the same key replaces the colour.
            entries[written.key] = std::move(entry);
        }
    }
    // The chain of inherited styles must have no loop, since lookups follow it until a style
    // without a parent. makeStyles checks that before it calls this.
    void setInherited(IVisualStyle* style) { inherited.assign(style); }

    const char* getName() const override { return name.c_str(); }

    Color getColor(const char* key, Color defaultColor) const override {
        // The style's own entry comes first, then the inherited style, then the default. An entry
        // of another kind counts as none, so the question goes on to the parent; a colour entry
        // with an unknown reference gives the default without asking the parent.
        if (const Entry* entry = find(key, ThemeStyleEntry::kColor))
            return resolve(entry->data.color, defaultColor);
        return inherited ? inherited->getColor(key, defaultColor) : defaultColor;
    }
    float getMetric(const char* key, float defaultValue) const override {
        if (const Entry* entry = find(key, ThemeStyleEntry::kMetric)) return entry->data.metric;
        return inherited ? inherited->getMetric(key, defaultValue) : defaultValue;
    }
    bool getFont(const char* key, Font& font) const override {
        // When no style in the chain has the font, the caller's font is left unchanged.
        if (const Entry* entry = find(key, ThemeStyleEntry::kFont)) {
            font = entry->data.font;
            return true;
        }
        return inherited && inherited->getFont(key, font);
    }
    IUnknown* getObject(const char* key) const override {
        // An image entry that cannot be decoded answers null here; the inherited style is not
        // asked in its place.
        if (const Entry* entry = find(key, ThemeStyleEntry::kImage)) return imageOf(*entry);
        if (const Entry* entry = find(key, ThemeStyleEntry::kGradient)) return gradientOf(*entry);
        return inherited ? inherited->getObject(key) : nullptr;
    }
    IImage* getImage(const char* key) const override {
        if (const Entry* entry = find(key, ThemeStyleEntry::kImage)) {
            IImage* image = tz::queryInterface<IImage>(imageOf(*entry));
            if (image) image->release(); // the entry keeps it alive
            return image;
        }
        return inherited ? inherited->getImage(key) : nullptr;
    }

    void setColor(const char* key, Color color) override {
        // slot clears the whole entry, a colour reference included, so the colour set here is
        // fixed and no longer follows the scheme.
        Entry& entry = slot(key, ThemeStyleEntry::kColor);
        entry.data.color.color = color;
    }
    void setMetric(const char* key, float value) override {
        slot(key, ThemeStyleEntry::kMetric).data.metric = value;
    }
    void setFont(const char* key, const Font& font) override {
        slot(key, ThemeStyleEntry::kFont).data.font = font;
    }
    void setObject(const char* key, IUnknown* object) override {
        if (!object) {
            // Removing the entry lets the inherited style's value for this key show again.
            entries.erase(std::string(key ? key : ""));
            return;
        }
        // Objects set by callers are kept like images: they answer getObject, and getImage when they are one.
        Entry& entry = slot(key, ThemeStyleEntry::kImage);
        // The entry's image name stays empty, so imageOf returns this object and does not look in
        // the theme.
        entry.object.assign(object);
    }

    IVisualStyle* getInherited() const override { return inherited.get(); }
    std::uint64_t getIdentity() const override { return identity; }
    bool isSchemeDependent() const override {
        // The answer may be true for a colour nobody sees: a scheme colour in the inherited style
        // counts even when an entry here covers its key.
        for (const auto& [key, entry] : entries) {
            if (entry.data.kind == ThemeStyleEntry::kColor && readsScheme(entry.data.color)) return true;
            if (entry.data.kind == ThemeStyleEntry::kGradient)
                for (const auto& stop : entry.data.gradient.stops)
                    if (readsScheme(stop.second)) return true;
        }
        return inherited && inherited->isSchemeDependent();
    }

private:
    struct Entry {
        ThemeStyleEntry data;
        // Null until first use for a gradient and for an image still waiting to be decoded.
        mutable ObjectRef<IUnknown> object;   // an image, or a gradient made from data
        mutable std::uint64_t generation = 0; // of the state when the gradient was made
    };

    /** The entry's object; a theme image that waited for its first use is decoded now. */
    IUnknown* imageOf(const Entry& entry) const {
        // After a failed decode the object stays null and each call asks findImage again. That
        // costs two map lookups, because the name is gone from both maps.
        if (!entry.object && !entry.data.image.empty())
            entry.object.assign(state->findImage(entry.data.image));
        return entry.object.get();
    }

    // Private, so a style cannot live on the stack or be deleted directly; its reference count
    // decides when it goes.
    ~ThemeStyle() override = default;

    const Entry* findAny(const char* key) const {
        // The map's std::less<> compares a C string with the keys directly, without making a
        // std::string for each lookup. A null key is read as the empty key.
        const auto found = entries.find(key ? key : "");
        return found == entries.end() ? nullptr : &found->second;
    }
    const Entry* find(const char* key, ThemeStyleEntry::Kind kind) const {
        const Entry* entry = findAny(key);
        return entry && entry->data.kind == kind ? entry : nullptr;
    }
    Entry& slot(const char* key, ThemeStyleEntry::Kind kind) {
        Entry& entry = entries[key ? key : ""];
        // Resetting the entry drops what an earlier value left behind: its reference, its object
        // and its gradient generation.
        entry = Entry();
        entry.data.kind = kind;
        entry.data.key = key ? key : "";
        return entry;
    }

    bool readsScheme(const ThemeColorValue& value) const {
        if (value.reference.empty()) return false;
        const ColorSlot* color = state->findColor(value.reference);
        return color && !color->scheme.empty();
    }
    Color resolve(const ThemeColorValue& value, Color defaultColor) const {
        if (value.reference.empty()) return value.color;
        const ColorSlot* color = state->findColor(value.reference);
        // Read from the shared slot on each call, so a scheme change needs no message to the
        // styles.
        return color ? color->current : defaultColor;
    }

    /** The gradient of the entry, made on first use and again after a scheme change. */
    IUnknown* gradientOf(const Entry& entry) const {
        // Both tests are needed. A new entry has generation 0, the same as a state whose colours
        // have not changed, so just the missing object tells that nothing was made yet. After a
        // scheme change the object is there but its generation is behind.
        if (entry.object && entry.generation == state->generation) return entry.object.get();
        const ThemeGradientData& data = entry.data.gradient;
        GradientStop stops[IGradient::kMaxStops];
        // Stops beyond kMaxStops are dropped, as the array on the stack holds no more.
        const auto count =
            static_cast<std::int32_t>(std::min<std::size_t>(data.stops.size(), IGradient::kMaxStops));
        for (std::int32_t i = 0; i < count; ++i) {
            stops[i].position = data.stops[static_cast<std::size_t>(i)].first;
            // No caller's default reaches this far, so a stop with an unknown colour name becomes
            // black.
            stops[i].color = resolve(data.stops[static_cast<std::size_t>(i)].second, Color(0, 0, 0));
        }
        IGraphicsHelper& helper = ZorvGetGraphicsHelper();
        ObjectRef<IUnknown> made;
        // The kind asked of createGradient must match the cast, because static_cast does not check
        // it: the radial setup takes a centre and a radius, the linear one a start and an end.
        if (data.kind == ThemeGradientData::kRadial) {
            auto gradient = adoptRef(
                static_cast<IRadialGradient*>(helper.createGradient(IGraphicsHelper::kRadialGradient)));
            if (gradient && gradient->setup(data.centre, data.radius, stops, count, 0))
                made.assign(gradient.get());
        } else {
            auto gradient =
                adoptRef(static_cast<IGradient*>(helper.createGradient(IGraphicsHelper::kLinearGradient)));
            if (gradient && gradient->setup(data.start, data.end, stops, count, 0))
                made.assign(gradient.get());
        }
        auto& mutableEntry = const_cast<Entry&>(entry);
        // Replacing the object releases the gradient made before the scheme change, so a caller
        // that needs a gradient for longer must hold its own reference. When setup failed, null is
        // stored and the next call tries again.
        mutableEntry.object = made;
        mutableEntry.generation = state->generation;
        return made.get();
    }

    std::string name;
    std::shared_ptr<ThemeState> state;
    std::uint64_t identity;
    ObjectRef<IVisualStyle> inherited;
    std::map<std::string, Entry, std::less<>> entries;
};

// ---- the theme -----------------------------------------------------------------------------------------

class Theme final : public Counted<ITheme> {
public:
    // The parameter folder is moved into the member of the same name. Inside this body the name
    // still means the emptied parameter, so code that needs the folder belongs in a method, as
    // loadImage does.
    Theme(ThemeData data, std::string folder, IUnknown* stringTable, std::vector<std::string>& warnings)
        : name(data.name), folder(std::move(folder)), stringTable(stringTable),
          state(std::make_shared<ThemeState>()) {
        for (const auto& [colorName, color] : data.colors) {
            ColorSlot slot{colorName, color.scheme, color.color, color.color, color.number};
            state->colors.emplace(colorName, slot);
        }
        // A second pass over the stored slots, because the pointers kept must lead into the map
        // and not to the temporary slot above. When two colours carry the same number, emplace
        // keeps the first in name order.
        for (auto& [colorName, slot] : state->colors) {
            if (!slot.scheme.empty()) state->schemeColors.push_back(&slot);
            if (slot.number) numbered.emplace(*slot.number, &slot);
        }
        for (const auto& [fontName, font] : data.fonts)
            state->fonts.emplace(fontName, font.font);
        metrics = std::move(data.metrics);
        numberedMetrics = std::move(data.numberedMetrics);
        // Lives as long as the constructor, but an ImageFile in it lives on in the functions of
        // the images that wait for it.
        ImageFiles files;
        for (const auto& [imageName, image] : data.images)
            loadImage(imageName, image, warnings, files);
        for (const auto& [paletteName, colors] : data.palettes) {
            // Palettes hold colour values as they stand now, so a later scheme change does not
            // reach them. A colour with an unknown name is skipped and the rest move up: of three
            // colours with a bad second one, the third ends at index 1.
            std::vector<Color>& palette = palettes[paletteName];
            for (const ThemeColorValue& value : colors) {
                if (value.reference.empty()) {
                    palette.push_back(value.color);
                } else if (const ColorSlot* slot = state->findColor(value.reference)) {
                    palette.push_back(slot->current);
                } else {
                    warnings.push_back("palette \"" + paletteName + "\": no colour \"" + value.reference +
                                       "\"");
                }
            }
        }
        for (const auto& [cursorName, cursor] : data.cursors) {
            // A cursor without an image is kept, as it may name a system cursor. hasImage does the
            // check without decoding anything.
            if (!cursor.image.empty() && !state->hasImage(cursor.image)) {
                warnings.push_back("cursor \"" + cursorName + "\": no image \"" + cursor.image + "\"");
                continue;
            }
            cursors.emplace(cursorName, cursor);
        }
        // Runs after fonts and images are in place, since addEntries drops entries whose font or
        // image the state does not have.
        makeStyles(data.styles, warnings);
        forms = std::move(data.forms);
    }

    IVisualStyle* getStyle(const char* styleName) const override {
        // Looks in this theme alone; a caller that wants the built-in theme's style as a fallback
        // must ask for it, as drawElement does.
        const auto found = styles.find(styleName ? styleName : "");
        return found == styles.end() ? nullptr : found->second.get();
    }
    IImage* getImage(const char* imageName) const override {
        return state->findImage(imageName ? imageName : "");
    }

    IView* createView(const char* form, IUnknown* controller) override TZ_REQUIRES(theMainThread) {
        const auto found = forms.find(form ? form : "");
        if (found == forms.end()) {
            ITheme* builtIn = themeManagerServices::builtInTheme();
            // The built-in theme makes the form with its own styles and titles. The test against
            // this stops the built-in theme from calling itself without end for a form it lacks
            // too.
            return builtIn && builtIn != this ? builtIn->createView(form, controller) : nullptr;
        }
        ZorvRegisterViewClasses(); // keeps classes registered already
        // The form's own element is the root, which alone is given the controller as its host, and
        // no style encloses it yet. The view is returned with one reference for the caller.
        IView* root = makeView(found->second, controller, found->first, true, nullptr);
        if (!root) themeManagerServices::warn("form \"" + found->first + "\": its root view cannot be made");
        return root;
    }

    const char* getThemeName() const override { return name.c_str(); }
    // Tells of this theme's own forms. createView can still succeed after a false here, through
    // the built-in theme.
    bool hasForm(const char* form) const override { return forms.count(form ? form : "") != 0; }
    bool getFont(const char* fontName, Font& font) const override {
        const auto found = state->fonts.find(fontName ? fontName : "");
        if (found == state->fonts.end()) return false;
        font = found->second;
        return true;
    }
    Color getColor(const char* colorName, Color defaultColor) const override {
        const ColorSlot* slot = state->findColor(colorName ? colorName : "");
        return slot ? slot->current : defaultColor;
    }
    Color getColorByNumber(std::int32_t number, Color defaultColor) const override {
        const auto found = numbered.find(number);
        return found == numbered.end() ? defaultColor : found->second->current;
    }
    float getMetric(const char* metricName, float defaultValue) const override {
        const auto found = metrics.find(metricName ? metricName : "");
        return found == metrics.end() ? defaultValue : found->second;
    }
    float getThemeMetric(std::int32_t metric) const override TZ_REQUIRES(theMainThread) {
        const auto found = numberedMetrics.find(metric);
        // A metric by number falls back to the built-in theme and then to 0, while a metric by
        // name gives the caller's default without asking another theme.
        if (found != numberedMetrics.end()) return found->second;
        ITheme* builtIn = themeManagerServices::builtInTheme();
        return builtIn && builtIn != this ? builtIn->getThemeMetric(metric) : 0;
    }
    std::int32_t getPalette(const char* paletteName, const Color** colors) const override {
        const auto found = palettes.find(paletteName ? paletteName : "");
        // An unknown palette and an empty one both give a null pointer and the count 0. The
        // pointer leads into the theme's own vector, which does not change after construction, so
        // it is good as long as the theme lives. colors may be null when just the count is wanted.
        if (colors)
            *colors = found == palettes.end() || found->second.empty() ? nullptr : found->second.data();
        return found == palettes.end() ? 0 : static_cast<std::int32_t>(found->second.size());
    }
    bool getCursor(const char* cursorName, ThemeCursor& cursor) const override {
        const auto found = cursors.find(cursorName ? cursorName : "");
        if (found == cursors.end()) return false;
        // The image is decoded here on first use and not retained for the caller; it is null for a
        // cursor without one or when decoding fails.
        cursor.image = found->second.image.empty() ? nullptr : state->findImage(found->second.image);
        cursor.hotSpot = found->second.hotSpot;
        cursor.systemCursor = found->second.systemCursor;
        return true;
    }

    /** The expand mark of a collapsible row: a chevron pointing down when open (state 1), right when
        closed. */
    bool drawExpandMark(IGraphicsPort& port, const Rect& rect, bool open, std::int32_t look) {
        IVisualStyle* style = getStyle("Standard.CheckBox");
        Color mark = style ? style->getColor("checkcolor", Color(32, 32, 32)) : Color(32, 32, 32);
        // Half the opacity shows the disabled look; the division drops the remainder, so 255
        // becomes 127.
        if (look == kLookDisabled) mark.alpha = static_cast<std::uint8_t>(mark.alpha / 2);
        const RectF box(rect);
        const float w = box.width();
        const float h = box.bottom - box.top;
        const Pen pen(mark, 1.5f);
        if (open) {
            // Points are fractions of the rectangle, so the mark scales with it. In a 10 by 10 box
            // the open mark runs from (1.5, 3) to its tip at (5, 7.5) and on to (8.5, 3); the
            // closed one runs from (3, 1.5) to (7.5, 5) and on to (3, 8.5).
            const PointF tip(box.left + w * 0.5f, box.top + h * 0.75f);
            port.drawLine(PointF(box.left + w * 0.15f, box.top + h * 0.3f), tip, pen);
            port.drawLine(tip, PointF(box.left + w * 0.85f, box.top + h * 0.3f), pen);
        } else {
            const PointF tip(box.left + w * 0.75f, box.top + h * 0.5f);
            port.drawLine(PointF(box.left + w * 0.3f, box.top + h * 0.15f), tip, pen);
            port.drawLine(tip, PointF(box.left + w * 0.3f, box.top + h * 0.85f), pen);
        }
        return true;
    }

    bool drawElement(IGraphicsPort& port, const Rect& rect, std::int32_t element, std::int32_t elementState,
                     std::int32_t look) override TZ_REQUIRES(theMainThread) {
        if (element == kElementExpandMark) return drawExpandMark(port, rect, elementState == 1, look);
        // False means nothing was drawn; the expand mark and the check box are the two elements
        // handled here.
        if (element != kElementCheckBox) return false;
        IVisualStyle* style = getStyle("Standard.CheckBox");
        ITheme* builtIn = themeManagerServices::builtInTheme();
        // Colours come from this theme's check box style, else from the built-in theme's, and else
        // from the fixed values passed to color below.
        if (!style && builtIn && builtIn != this) style = builtIn->getStyle("Standard.CheckBox");
        auto color = [&](const char* key, Color fallback) {
            return style ? style->getColor(key, fallback) : fallback;
        };
        Color back = color("backcolor", Color(255, 255, 255));
        Color frame = color("framecolor", Color(96, 96, 96));
        Color mark = color("checkcolor", Color(32, 32, 32));
        if (look == kLookDisabled) {
            back.alpha = static_cast<std::uint8_t>(back.alpha / 2);
            frame.alpha = static_cast<std::uint8_t>(frame.alpha / 2);
            mark.alpha = static_cast<std::uint8_t>(mark.alpha / 2);
        }
        const RectF box(rect);
        port.fillRect(box, Brush(back));
        port.drawRect(box, Pen(frame, 1));
        // State 3 alone gets the tick; other states show just the box. In a 10 by 10 box the tick
        // goes from (2, 5) down to (4.2, 7.5) and up to (8, 2.5).
        if (elementState == 3) {
            const float w = box.width();
            const float h = box.bottom - box.top;
            const PointF a(box.left + w * 0.2f, box.top + h * 0.5f);
            const PointF b(box.left + w * 0.42f, box.top + h * 0.75f);
            const PointF c(box.left + w * 0.8f, box.top + h * 0.25f);
            port.drawLine(a, b, Pen(mark, 2));
            port.drawLine(b, c, Pen(mark, 2));
        }
        return true;
    }

    std::int32_t countSchemeColors() const override {
        return static_cast<std::int32_t>(state->schemeColors.size());
    }
    bool getSchemeColor(std::int32_t index, ThemeSchemeColor& color) const override {
        if (index < 0 || index >= countSchemeColors()) return false;
        const ColorSlot& slot = *state->schemeColors[static_cast<std::size_t>(index)];
        // The name and scheme texts point into the theme's slot and are not copied, so they must
        // not be used after the theme and its styles are gone.
        color.name = slot.name.c_str();
        color.scheme = slot.scheme.c_str();
        color.original = slot.original;
        color.current = slot.current;
        return true;
    }
    bool setSchemeColor(std::int32_t index, Color color) override {
        if (index < 0 || index >= countSchemeColors()) return false;
        state->schemeColors[static_cast<std::size_t>(index)]->current = color;
        // Gradients are remade when a style is next asked for one, since their generation no
        // longer matches. Nothing is redrawn from here.
        ++state->generation;
        return true;
    }

private:
    ~Theme() override = default;

    /** The file of a theme path, read only inside the theme's folder. */
    IStream* openInside(const std::string& path) const { return openInside(folder, path); }
    static IStream* openInside(const std::string& folder, const std::string& path) {
        if (ZorvIsResourceLocation(folder)) {
            const std::string location = folder + "/" + path;
            return ZorvGetFileSystem().openStream(location.c_str(), IFileSystem::kModeRead);
        }
        // On disk a link could still lead outside: the real path must stay below the real folder.
        char* realFolder = ::realpath(folder.c_str(), nullptr);
        // realpath allocates the text it returns, hence the two calls of free below, and gives
        // null for a file that does not exist. A missing file and one outside the folder therefore
        // both end in null.
        char* realFile = ::realpath((folder + "/" + path).c_str(), nullptr);
        // The slash at the end matters: without it the folder "/t/dark" would also accept
        // "/t/dark2/a.png", which begins with the same text.
        std::string inside = realFolder ? std::string(realFolder) + "/" : std::string();
        const bool ok =
            realFolder && realFile && std::string(realFile).compare(0, inside.size(), inside) == 0;
        const std::string file = realFile ? realFile : "";
        std::free(realFolder);
        std::free(realFile);
        if (!ok) return nullptr;
        // Opens the resolved path, the one that was compared, and not the path as the theme wrote
        // it.
        return ZorvGetFileSystem().openStream(file.c_str(), IFileSystem::kModeRead);
    }

    /** A file's image, read once however many images name it (failures included), when one of them is
        first used: a theme holds images for every page and editor, while a page shows a few. */
    struct ImageFile {
        // True once reading was tried, whether or not it worked, so a bad file is not opened again
        // for the next image that names it.
        bool read = false;
        ObjectRef<IImage> image;
    };
    using ImageFiles = std::map<std::string, std::shared_ptr<ImageFile>>;

    /** The image of a file, read now when it was not. */
    static IImage* readFile(const std::string& folder, const std::string& path, ImageFile& file) {
        if (!file.read) {
            file.read = true;
            if (auto stream = adoptRef(openInside(folder, path)))
                file.image = adoptRef<IImage>(ZorvGetGraphicsHelper().loadImage(stream.get()));
        }
        return file.image.get();
    }

    /** The image as the theme keeps it: the file's, or its frames; null (with a warning) when it fails. */
    static ObjectRef<IImage> makeImage(const std::string& imageName, const ThemeImageData& image,
                                       IImage* loaded, const std::function<void(const std::string&)>& warn) {
        // The caller supplies warn because the moment differs: while the theme is made, messages
        // join its list of warnings, whereas an image decoded later has no list left and prints
        // them.
        if (!loaded) {
            warn("image \"" + imageName + "\": \"" + image.path + "\" is missing or no readable PNG");
            return {};
        }
        // An image without frames is the file's own image, shared by all such images of that path.
        if (image.frames.empty()) return ObjectRef<IImage>(loaded);
        // These pointers borrow the texts of image.frames, which outlive the call below.
        std::vector<const char*> names;
        for (const std::string& frame : image.frames)
            names.push_back(frame.c_str());
        ObjectRef<IImage> framed = adoptRef(ZorvCreateFramedImage(
            loaded, static_cast<std::int32_t>(names.size()), names.data(), image.vertical));
        if (!framed) warn("image \"" + imageName + "\" does not divide into its frames");
        return framed;
    }

    /** Leaves the image to its first use; a file that cannot be opened is named now. */
    void loadImage(const std::string& imageName, const ThemeImageData& image,
                   std::vector<std::string>& warnings, ImageFiles& files) {
        // Images with the same path share one record, so the file is tested once here and decoded
        // once later. The first of them opens the file just to see that it can be read and drops
        // the stream again.
        std::shared_ptr<ImageFile>& file = files[image.path];
        if (!file) {
            file = std::make_shared<ImageFile>();
            if (!adoptRef(openInside(image.path))) {
                file->read = true;
                warnings.push_back("\"" + image.path + "\" cannot be read inside the theme");
            }
        }
        if (!file->read) {
            // The function takes copies of the name, the image data and the folder, and does not
            // capture this: it is stored in the shared state, which a style can keep alive after
            // the theme is gone.
            state->deferredImages[imageName] = [imageName, image, folder = folder, file] {
                return makeImage(imageName, image, readFile(folder, image.path, *file),
                                 [](const std::string& text) { themeManagerServices::warn(text); });
            };
            return;
        }
        // Reached when the file could not be opened: readFile returns its null image at once and
        // makeImage adds a warning that names this image, next to the one for the path.
        ObjectRef<IImage> made = makeImage(imageName, image, readFile(folder, image.path, *file),
                                           [&](const std::string& text) { warnings.push_back(text); });
        if (made) state->images[imageName] = made;
    }

    /** Styles in an order that makes every inherited style first; a missing one or a loop leaves the
        style without inheritance. */
    void makeStyles(const std::map<std::string, ThemeStyleData, std::less<>>& written,
                    std::vector<std::string>& warnings) {
        // All styles are made before the first link, so a style may inherit from one that comes
        // later in name order.
        for (const auto& [styleName, data] : written) {
            auto style = makeRef<ThemeStyle>(styleName, state);
            style->addEntries(data.entries);
            styles[styleName].assign(style.get());
        }
        for (const auto& [styleName, data] : written) {
            if (data.inherit.empty()) continue;
            // Walk the chain to find a loop or a chain too long before linking.
            std::set<std::string> seen{styleName};
            std::string next = data.inherit;
            bool ok = true;
            // Counts the style itself, so with a limit of 3 a style with two ancestors is accepted
            // and one with three is not.
            std::int32_t length = 1;
            while (!next.empty()) {
                const auto parent = written.find(next);
                if (parent == written.end()) {
                    warnings.push_back("style \"" + styleName + "\": no style \"" + next + "\" to inherit");
                    // A missing direct parent leaves nothing to link to. If the missing style is
                    // further up, the link to the direct parent stands and the chain simply ends
                    // earlier.
                    ok = next != data.inherit ? ok : false;
                    break;
                }
                // If A inherits B and B inherits A, the walk from A meets A again and stops. Each
                // style is walked on its own, so both lose their parent, as does a style whose
                // chain runs into that loop; what gets linked is therefore free of loops.
                if (!seen.insert(next).second || ++length > ThemeLimits().maxInheritance) {
                    warnings.push_back("style \"" + styleName + "\": inheritance loops or is too deep: none");
                    ok = false;
                    break;
                }
                next = parent->second.inherit;
            }
            // The cast holds because the styles map contains nothing but ThemeStyle objects, and
            // the direct parent is known to be in it, since the first pass made a style for each
            // name in written.
            if (ok)
                static_cast<ThemeStyle*>(styles[styleName].get())->setInherited(styles[data.inherit].get());
        }
    }

    /** A view of the form and its children; a view of a class forms may not make is left out, with what
        it holds. A control that names no style takes enclosing, the style of the nearest view around it
        that has one: its text is drawn on that view's back, so its colours must be that style's. */
    IView* makeView(const ThemeViewData& data, IUnknown* controller, const std::string& form, bool root,
                    IVisualStyle* enclosing) TZ_REQUIRES(theMainThread) {
        ObjectRef<IView> view;
        bool registered = false;
        const std::string& className = data.className;
        // An empty rectangle stands in when the form gives none. It is what the user control
        // factory receives, but the view itself is then not resized below.
        const Rect size = data.rect.value_or(Rect());
        if (className == "UserControl") {
            // The factory gets the title as the document has it; the translated one is set as a
            // property afterwards. If there is no factory or it returns null, a plain user-control
            // view takes the place.
            if (UserControlFactory factory = themeManagerServices::userControlFactory())
                view = adoptRef(factory(data.name.c_str(), controller, size, data.title.c_str()));
            if (!view) view = create(kUserControlViewClass);
        } else if (className == "View") {
            view = create(kPlainViewClass);
        } else if (className == "ScrollView") {
            view = create(kScrollViewClass);
        } else {
            UID classID;
            if (themeManagerServices::findControlClass(className.c_str(), classID)) {
                view = create(classID);
                // Marks a view of a registered class: such a view may take the enclosing style and
                // is shown to the form control and model hooks, while the GUI's own classes are
                // not.
                registered = true;
            } else {
                themeManagerServices::warn("form \"" + form + "\": view class \"" + className +
                                           "\" is not one forms make: left out");
                return nullptr;
            }
        }
        if (!view) {
            themeManagerServices::warn("form \"" + form + "\": a \"" + className +
                                       "\" view cannot be made: left out");
            return nullptr;
        }
        view->setProperty(kViewTheme, objectValue(static_cast<ITheme*>(this)));
        if (!data.name.empty()) setText(*view, kViewName, data.name);
        if (!data.title.empty())
            setText(*view, kViewTitle,
                    ZorvTranslateText(stringTable.get(), name.c_str(), data.title.c_str()));
        // With both words zero the property is not set, and the view keeps the style its class
        // gave it.
        if (data.styleWords[0] || data.styleWords[1])
            view->setProperty(kViewStyle, intValue(packViewStyle(data.styleWords[0], data.styleWords[1])));
        IVisualStyle* style = nullptr;
        if (!data.visualStyle.empty()) {
            // A style name that is not found is treated, after the warning, like no name at all: a
            // registered control then takes the enclosing style.
            style = getStyle(data.visualStyle.c_str());
            if (!style)
                themeManagerServices::warn("form \"" + form + "\": no style \"" + data.visualStyle + "\"");
        }
        if (style)
            view->setProperty(kViewVisualStyle, objectValue(style));
        else if (registered && enclosing)
            view->setProperty(kViewVisualStyle, objectValue(enclosing));
        // Passed on even by views that do not take the style themselves. With a styled view
        // holding an unstyled "View" that holds an unstyled registered control, the control gets
        // the outer view's style.
        IVisualStyle* inside = style ? style : enclosing;
        if (data.sizing) view->setProperty(kViewSizing, intValue(data.sizing));
        if (data.minimum) view->setSizeLimits(*data.minimum, Point(kNoSizeLimit, kNoSizeLimit));
        if (data.rect) view->setSize(*data.rect, 0);
        if (registered) {
            // Runs once the properties are set but before children are made and before this view
            // joins its parent, so a hook must not expect to find either. The model hook follows,
            // for named views alone.
            if (FormControlHook hook = themeManagerServices::formControlHook()) hook(*view, controller);
            if (!data.name.empty())
                if (FormControlHook hook = themeManagerServices::formModelHook()) hook(*view, controller);
        }
        // The controller is attached to the root before its children are made. Views further down
        // get it through the factory and the hooks, not as their host.
        if (root && controller) {
            auto host = adoptRef(tz::queryInterface<IViewControllerHost>(view.get()));
            auto viewController = adoptRef(tz::queryInterface<IViewController>(controller));
            if (host && viewController) host->setController(viewController.get());
        }
        for (const ThemeViewData& child : data.children) {
            // The child arrives with one reference, which made gives up at the end of the round.
            // Null means the child was left out and has been warned about already, so the
            // remaining children still go in.
            ObjectRef<IView> made = adoptRef(makeView(child, controller, form, false, inside));
            if (made && !view->addChild(made.get()))
                themeManagerServices::warn("form \"" + form + "\": view \"" + child.name +
                                           "\" cannot be added");
        }
        // Comes last because the hook is promised a view with its children in place. A child's
        // condition is therefore handled before that of the view around it.
        if (!data.condition.empty())
            if (FormConditionHook hook = themeManagerServices::formConditionHook())
                hook(*view, controller, data.condition.c_str());
        return view.detach();
    }

    static ObjectRef<IView> create(const UID& classID) {
        void* out = nullptr;
        // Gives an empty reference when the plug-in manager cannot make the class; makeView turns
        // that into a warning and leaves the view out.
        if (ZorvGetPlugInManager().createInstance(classID, IView::iid, &out) != kResultOk) return {};
        return adoptRef(static_cast<IView*>(out));
    }

    std::string name;
    std::string folder;
    ObjectRef<IUnknown> stringTable;
    std::shared_ptr<ThemeState> state;
    // Points to slots inside state->colors, so these entries show the current colour after a
    // scheme change.
    std::map<std::int32_t, ColorSlot*> numbered;
    std::map<std::string, float, std::less<>> metrics;
    std::map<std::int32_t, float> numberedMetrics;
    std::map<std::string, std::vector<Color>, std::less<>> palettes;
    std::map<std::string, ThemeCursorData, std::less<>> cursors;
    std::map<std::string, ObjectRef<IVisualStyle>, std::less<>> styles;
    std::map<std::string, ThemeViewData, std::less<>> forms;
};

} // namespace

ITheme* ZorvCreateThemeFromData(ThemeData data, const std::string& folder, IUnknown* stringTable,
                                std::vector<std::string>& warnings) {
    // The new theme's first reference goes to the caller, which adopts it rather than adding
    // another.
    return new Theme(std::move(data), folder, stringTable, warnings);
}

} // namespace tz

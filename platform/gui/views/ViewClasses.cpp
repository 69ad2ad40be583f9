// The classes the GUI registers with the plug-in manager: the views, touch feedback and the dictionary-
// backed visual style.
#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/ImageModifier.h"
#include "platform/gui/views/ColumnList.h"
#include "platform/gui/views/DragSession.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/Sprite.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/Tooltip.h"
#include "platform/system/plugins/PlugInManager.h"

#include <map>
#include <string>

namespace tz {
namespace {

// Keeps every kind of value in one map, so a key holds one value of one kind at a time. It leaves
// getInherited at its default null: a key missing here goes straight to the caller's default.
class VisualStyle final : public Counted<IVisualStyle> {
public:
    // A null name becomes the empty text, since a std::string must not be built from a null
    // pointer.
    explicit VisualStyle(const char* name) : name(name ? name : "") {}

    const char* getName() const override { return name.c_str(); }
    Color getColor(const char* key, Color defaultColor) const override {
        const Entry* entry = find(key, Entry::kColor);
        return entry ? entry->color : defaultColor;
    }
    float getMetric(const char* key, float defaultValue) const override {
        const Entry* entry = find(key, Entry::kMetric);
        return entry ? entry->metric : defaultValue;
    }
    bool getFont(const char* key, Font& font) const override {
        const Entry* entry = find(key, Entry::kFont);
        if (entry) font = entry->font;
        return entry != nullptr;
    }
    IUnknown* getObject(const char* key) const override {
        const Entry* entry = find(key, Entry::kObject);
        return entry ? entry->object.get() : nullptr;
    }
    // An object under the key that is not an image answers null, just like a missing key. The
    // query's reference is given back at once, so the caller's pointer is good only while the
    // entry still holds the object, unless the caller retains it.
    IImage* getImage(const char* key) const override {
        IUnknown* object = getObject(key);
        if (!object) return nullptr;
        IImage* image = tz::queryInterface<IImage>(object);
        if (image) image->release(); // the entry keeps it alive
        return image;
    }

    void setColor(const char* key, Color color) override {
        Entry& entry = slot(key, Entry::kColor);
        entry.color = color;
    }
    void setMetric(const char* key, float value) override { slot(key, Entry::kMetric).metric = value; }
    void setFont(const char* key, const Font& font) override { slot(key, Entry::kFont).font = font; }
    void setObject(const char* key, IUnknown* object) override {
        if (!object) {
            // Erases the entry whatever its kind: after setColor("back", c), setObject("back",
            // nullptr) removes the colour.
            entries.erase(std::string(key ? key : ""));
            return;
        }
        slot(key, Entry::kObject).object.assign(object);
    }

private:
    // kind says which one of the value fields counts; the others stay at their defaults, because
    // slot() resets the entry before a setter fills its field.
    struct Entry {
        enum Kind { kColor, kMetric, kFont, kObject } kind = kColor;
        Color color;
        float metric = 0;
        Font font;
        ObjectRef<IUnknown> object;
    };

    // A key held with another kind counts as absent, so getMetric on a colour's key answers the
    // default value. A null key means the empty key, here as in slot(). The pointer leads into the
    // map and ends with the entry.
    const Entry* find(const char* key, Entry::Kind kind) const {
        auto found = entries.find(key ? key : "");
        return found != entries.end() && found->second.kind == kind ? &found->second : nullptr;
    }
    // Finds or creates the entry and wipes it before setting the kind, so nothing of the former
    // value lingers: setMetric on a key that held an object drops the reference to that object.
    // The caller must then fill the field matching the kind.
    Entry& slot(const char* key, Entry::Kind kind) {
        Entry& entry = entries[key ? key : ""];
        entry = Entry();
        entry.kind = kind;
        return entry;
    }

    std::string name;
    // The transparent comparison lets find() look up a C string without building a std::string for
    // each read.
    std::map<std::string, Entry, std::less<>> entries;
};

/** Headless feedback: remembers where it was last shown. */
class TouchFeedback final : public Counted<ITouchFeedback> {
public:
    // Stored without a reference, so attaching feedback does not keep the view alive.
    void attach(IView* view) override { attached = view; }
    void show(const Point& screenPosition, std::uint32_t handlerFlags) override {
        position = screenPosition;
        flags = handlerFlags;
        shown = true;
    }
    // Only the shown mark changes; the last position and flags stay until the next show().
    void hide() override { shown = false; }

private:
    IView* attached = nullptr;
    Point position;
    std::uint32_t flags = 0;
    bool shown = false;
};

} // namespace

IVisualStyle* ZorvCreateVisualStyle(const char* name) { return new VisualStyle(name); }

bool ZorvRegisterViewClasses() {
    IPlugInManager& manager = ZorvGetPlugInManager();
    // The step through IView settles which IUnknown base is handed out, which matters for a class
    // that carries several interfaces. One factory serves both identifiers below, so either makes
    // a plain NativeView that is not told which was asked for.
    const auto view = [] { return static_cast<IUnknown*>(static_cast<IView*>(new NativeView)); };
    manager.registerFactory(kUserControlViewClass, view);
    manager.registerFactory(kPlainViewClass, view);
    manager.registerFactory(kScrollViewClass,
                            [] { return static_cast<IUnknown*>(static_cast<IView*>(new ScrollView)); });
    manager.registerFactory(kTouchFeedbackClass, [] { return static_cast<IUnknown*>(new TouchFeedback); });
    // The factory takes no name, and the interface has no call to set one later, so a style made
    // this way keeps an empty name. ZorvCreateVisualStyle is the way to a named one.
    manager.registerFactory(IVisualStyle::iid, [] { return static_cast<IUnknown*>(new VisualStyle("")); });
    manager.registerFactory(kTooltipClass, [] { return static_cast<IUnknown*>(ZorvCreateTooltip()); });
    manager.registerFactory(kTooltipClass2, [] { return static_cast<IUnknown*>(ZorvCreateTooltip()); });
    manager.registerFactory(kColumnListClass, [] { return static_cast<IUnknown*>(ZorvCreateColumnList()); });
    manager.registerFactory(kImageModifierClass,
                            [] { return static_cast<IUnknown*>(ZorvCreateImageModifier()); });
    manager.registerFactory(kSpriteClass, [] { return static_cast<IUnknown*>(ZorvCreateSprite()); });
    manager.registerFactory(kDragOperationClass,
                            [] { return static_cast<IUnknown*>(ZorvCreateDragOperation()); });
    return true;
}

} // namespace tz

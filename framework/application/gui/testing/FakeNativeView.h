// A native view for the tests of drawn controls: it records what its controller asks of it (default
// handling, properties, sizes, invalidations) and answers scripted values; and the scope that makes the
// plug-in manager hand it out for the user-control view class.
#pragma once

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/text/TextString.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tz::test {

class FakeNativeView : public Counted<IView, IViewControllerHost> {
public:
    /** One default handling asked of the view: class and type. */
    struct Forwarded {
        std::int32_t eventClass;
        std::int32_t type;
        bool operator==(const Forwarded&) const = default;
    };

    // IView
    bool getProperty(VariantData& out, std::int32_t property) const override {
        auto found = properties.find(property);
        if (found == properties.end()) return false;
        out = found->second;
        if (out.kind() == VariantData::kObject && out.object) {
            reinterpret_cast<IUnknown*>(out.object)->retain();
            out.type |= VariantData::kOwned;
        } else if (out.kind() == VariantData::kString && out.string) {
            out.string->retain();
            out.type |= VariantData::kOwned;
        }
        return true;
    }
    bool setProperty(std::int32_t property, const VariantData& value) override {
        setLog.push_back(property);
        VariantData kept = value;
        kept.type &= static_cast<std::uint16_t>(~VariantData::kOwned);
        if (kept.kind() == VariantData::kString) texts[property].assign(kept.string); // keeps it alive
        properties[property] = kept;
        return true;
    }
    Rect getSize() const override { return frame; }
    void setSize(const Rect& size, std::int32_t flags) override {
        frame = size;
        sizeFlags.push_back(flags);
    }
    void getSizeLimits(Point& minimum, Point& maximum) const override {
        minimum = Point();
        maximum = Point(kNoSizeLimit, kNoSizeLimit);
    }
    void setSizeLimits(const Point&, const Point&) override {}
    bool isVisible() const override { return true; }
    void setVisible(bool) override {}
    void invalidate(const Rect& rect) override { invalidated.push_back(rect); }
    void redraw(const Rect&) override {}
    IView* getParent() const override { return parent; }
    std::int32_t countChildren() const override { return 0; }
    IView* getChild(std::int32_t) const override { return nullptr; }
    bool addChild(IView*) override { return false; }
    bool insertChild(std::int32_t, IView*) override { return false; }
    bool removeChild(IView*) override { return false; }
    IView* findViewAt(const Point&, bool) const override { return nullptr; }
    Point windowToView(const Point& where) const override {
        return Point(where.x - origin.x, where.y - origin.y);
    }
    Point viewToWindow(const Point& where) const override {
        return Point(where.x + origin.x, where.y + origin.y);
    }
    Point viewToScreen(const Point& where) const override {
        return Point(where.x + origin.x + screenOffset.x, where.y + origin.y + screenOffset.y);
    }
    Point screenToView(const Point& where) const override {
        return Point(where.x - origin.x - screenOffset.x, where.y - origin.y - screenOffset.y);
    }
    float getContentScale() const override { return 1; }
    IView* getWindow() const override { return nullptr; }
    bool handleDefault(GUIEvent& event) override {
        forwarded.push_back({event.eventClass, event.type});
        if (event.eventClass == kViewEvent && event.type == ViewEvent::kSized)
            forwardedSize = static_cast<ViewEvent&>(event).rect;
        return defaultAnswer;
    }
    bool isAttached() const override { return false; }
    bool isPressInsideContent(const MouseEvent&) const override { return true; }

    // IViewControllerHost
    void setController(IViewController* next) override {
        if (!keepsController) return;
        controller.assign(next);
    }
    IViewController* getController() const override { return controller.get(); }

    /** Lets the controller go, as the view does when it ends. */
    void dropController() { controller.reset(); }

    std::map<std::int32_t, VariantData> properties; // objects not retained: tests keep them alive
    std::vector<std::int32_t> setLog;
    std::vector<std::int32_t> sizeFlags;
    std::vector<Rect> invalidated;
    std::vector<Forwarded> forwarded;
    Rect forwardedSize;
    Rect frame;
    Point origin;       // the view's place in its window
    Point screenOffset; // the window's place on the screen
    bool defaultAnswer = false;
    bool keepsController = true; // false: a view that takes no controller
    IView* parent = nullptr;     // not retained

private:
    std::map<std::int32_t, ObjectRef<IString>> texts;
    ObjectRef<IViewController> controller;
};

/** While it lives, the plug-in manager makes FakeNativeViews for the user-control view class (or none, when
    refuse is set); made lists them (not retained). */
class FakeViewScope {
public:
    FakeViewScope() {
        IPlugInManager& manager = ZorvGetPlugInManager();
        manager.unregisterFactory(kUserControlViewClass);
        manager.registerFactory(kUserControlViewClass, [this]() -> IUnknown* {
            if (refuse) return nullptr;
            auto* view = new FakeNativeView;
            if (prepare) prepare(*view);
            made.push_back(view);
            return static_cast<IView*>(view);
        });
    }
    ~FakeViewScope() {
        ZorvGetPlugInManager().unregisterFactory(kUserControlViewClass);
        ZorvRegisterViewClasses();
    }
    FakeViewScope(const FakeViewScope&) = delete;
    FakeViewScope& operator=(const FakeViewScope&) = delete;

    std::vector<FakeNativeView*> made;
    std::function<void(FakeNativeView&)> prepare;
    bool refuse = false;
};

} // namespace tz::test

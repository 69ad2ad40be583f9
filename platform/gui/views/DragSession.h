// DragSession: the drag session the GUI hands to drag events (items, source, handler, result). Internal
// to the views library and its tests.
#pragma once

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/views/DragDrop.h"
#include "platform/gui/views/Events.h"

#include <cstdint>
#include <vector>

namespace tz {

class DragSession final : public Counted<IDragSession, IDragItems, IDragImage> {
public:
    // IDragSession
    std::int32_t getDeviceKind() const override { return device; }
    /** The session itself, as IDragItems. */
    IUnknown* getItems() const override { return static_cast<IDragItems*>(const_cast<DragSession*>(this)); }
    std::int32_t getResult() const override { return result; }
    void setResult(std::int32_t value) override {
        // Only what the source allows.
        result = allowed == 0 ? value : (value & allowed);
    }
    IUnknown* getSource() const override { return source.get(); }
    IDragHandler* getDragHandler() const override { return handler.get(); }
    IDragHandler* getTargetHandler() const override { return targetHandler.get(); }
    void setTargetHandler(IDragHandler* object) override {
        targetHandler.assign(object);
        targetView = nullptr;
    }

    // IDragItems
    std::int32_t countItems() const override { return static_cast<std::int32_t>(items.size()); }
    IUnknown* getItem(std::int32_t index) const override;

    // IDragImage
    Rect getImageSize() const override { return imageSize; }
    Point getImageOffset() const override { return imageOffset; }

    bool addItem(IUnknown* item);
    void setDeviceKind(std::int32_t kind) { device = kind; }
    void setSource(IUnknown* object) { source.assign(object); }
    void setHandler(IDragHandler* object) { handler.assign(object); }
    void setAllowedEffects(std::int32_t effects) { allowed = effects; }
    /** The view whose target installed the target handler (not retained: the GUI lets the handler go
        before the view leaves the drag), or null. */
    IView* getTargetView() const { return targetView; }
    void setTargetView(IView* view) { targetView = view; }
    void setImageSize(const Rect& size) { imageSize = size; }
    void setImageOffset(Point offset) { imageOffset = offset; }

private:
    std::vector<ObjectRef<IUnknown>> items;
    ObjectRef<IUnknown> source;
    ObjectRef<IDragHandler> handler;
    ObjectRef<IDragHandler> targetHandler;
    IView* targetView = nullptr;
    std::int32_t device = kMouseDevice;
    std::int32_t result = kDropNone;
    std::int32_t allowed = 0;
    Rect imageSize;
    Point imageOffset;
};

/** A dropped path object (count 1) for an existing path. */
IDroppedPath* ZorvCreateDroppedPath(const char* path);
/** A new drag operation (count 1), as the plug-in manager makes it. */
IDragOperation* ZorvCreateDragOperation();

namespace gui_internal {
/** Runs a drag in the window under the pointer until the release (the GUI's run loop). */
std::int32_t runDrag(DragSession& session);
} // namespace gui_internal

} // namespace tz

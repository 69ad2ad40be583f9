// Drag and drop: the drag handler face the GUI calls, the drag operation a source runs, the drag session
// views see in their drag events, and the check that turns drops from other programs into local paths.
#pragma once

#include "platform/base/Unknown.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/Events.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tz {

class IView;

/** A drag handler: what follows a drag over a view (and, for the source, shows its sprite). The GUI
    calls it with the drag events of the view it belongs to. */
class IDragHandler : public IUnknown {
public:
    static constexpr UID iid{0xDB4F071B, 0xFA35, 0x4226, 0xB5, 0xD4, 0x2C, 0xF0, 0xED, 0xC4, 0xC5, 0x7D};

    virtual bool dragEnter(DragEvent& event) = 0;
    virtual bool dragOver(DragEvent& event) = 0;
    virtual bool dragLeave(DragEvent& event) = 0;
    virtual bool drop(DragEvent& event) = 0;
    /** The drag ended (dropped or not). */
    virtual void dragEnd() = 0;
    virtual bool hasSprite() const = 0;
    /** True for a handler that refuses every drop. */
    virtual bool isNullHandler() const = 0;
    /** True while the handler takes events. */
    virtual bool isActive() const = 0;
    virtual void destroy() = 0;
    /** Moves the handler's sprite to the event's position. */
    virtual void moveSprite(DragEvent& event) = 0;

protected:
    ~IDragHandler() = default;
};

/** A data target: a view's way to accept dropped items (the GUI asks the view's controller object). */
class IDataTarget : public IUnknown {
public:
    static constexpr UID iid{0x9967D17C, 0xA519, 0x4C00, 0xA7, 0xCD, 0x92, 0x1E, 0x4D, 0x7C, 0x5E, 0xCB};

    /** Whether the items (the session's items) could be inserted. */
    virtual bool canInsertData(IUnknown* data) = 0;
    virtual bool insertData(IUnknown* data) = 0;
    /** Asked as a drag enters view, with the drag's session: a target may install a handler of its own
        on the session (IDragSession::setTargetHandler), which then takes the drag over view. By default
        the answer of canInsertData. */
    virtual bool canInsertDrag(IUnknown* data, IDragSession* session, IView* view) {
        (void)session;
        (void)view;
        return canInsertData(data);
    }

protected:
    ~IDataTarget() = default;
};

/** The dragged items of a session: a list of objects. The GUI's sessions answer this face from
    IDragSession::getItems; items dropped from other programs answer IDroppedPath. */
class IDragItems : public IUnknown {
public:
    static constexpr UID iid{0x2F7C0B54, 0x9E13, 0x4C8A, 0xB1, 0x6E, 0x0D, 0x52, 0x47, 0xA3, 0x99, 0x1C};

    virtual std::int32_t countItems() const = 0;
    /** The item at index (not retained for the caller), or null. */
    virtual IUnknown* getItem(std::int32_t index) const = 0;

protected:
    ~IDragItems() = default;
};

/** A file or folder of the local file system dropped from another program: an absolute path that
    existed when it was dropped. */
class IDroppedPath : public IUnknown {
public:
    static constexpr UID iid{0x6A3D91E2, 0x57B0, 0x4F6C, 0x8D, 0x1A, 0xE4, 0x20, 0x7B, 0x95, 0x3C, 0x48};

    /** UTF-8, absolute, without a trailing separator (except the root). */
    virtual const char* getPath() const = 0;
    virtual bool isFolder() const = 0;

protected:
    ~IDroppedPath() = default;
};

/** Class of the drag operation made through the plug-in manager (answering IDragOperation). */
inline constexpr UID kDragOperationClass{0x5447ED24, 0x42CF, 0x43ED, 0x8A, 0x5B, 0xA9,
                                         0x56,       0x4B,   0x93,   0xEA, 0x5F};

/** A drag a source starts: its data and handler, then a run that follows the pointer until the
    release. */
class IDragOperation : public IUnknown {
public:
    static constexpr UID iid{0x243933EE, 0xB13A, 0x4053, 0x98, 0x64, 0x33, 0x2F, 0x58, 0x61, 0xB0, 0x82};

    /** The drag comes from a touch (device kind 1) rather than the mouse. */
    virtual void setTouchInput(bool touch) = 0;
    /** The object the drag comes from (retained). */
    virtual void setSource(IUnknown* source) = 0;
    /** Appends an item (retained); flags are reserved (callers give 1). False for null. */
    virtual bool addData(IUnknown* item, std::int32_t flags) = 0;
    /** The handler that follows the drag for the source (retained; its sprite moves with the pointer). */
    virtual void setDragHandler(IDragHandler* handler) = 0;
    /** The drop effects the source allows (IDragSession::Result bits; 0: all). */
    virtual void setDropEffect(std::int32_t effects) = 0;
    /** The place of the dragged image in the source view's coordinates (empty: no image of its own). */
    virtual void setImageSize(const Rect& size) = 0;
    /** Where the pointer holds the image: its distance from the image's left and top corner. */
    virtual void setImageOffset(Point offset) = 0;
    /** Runs the drag in the window under the pointer: the views under it get drag events until the
        release drops it. Answers the result (IDragSession::Result: kDropNone when nothing took it). With
        the headless back end it reads the input queued and ends without a drop once the queue is
        empty. */
    virtual std::int32_t run() = 0;
    /** The result of the last run (IDragSession::Result; kDropNone before one). The same face stands for
        the drag's result where a finished drag is handed on (a view's "itemDragDone" carries the
        operation), so whoever gets it reads the outcome here. */
    virtual std::int32_t getResult() const = 0;

protected:
    ~IDragOperation() = default;
};

/** The dragged image of a session, as its source gave it (the session answers this face): whoever
    draws the drag places the image at the pointer less the offset. */
class IDragImage : public IUnknown {
public:
    static constexpr UID iid{0x8E21C4A7, 0x3D5B, 0x4F90, 0xA6, 0x12, 0x7C, 0x0B, 0xE9, 0x54, 0x2D, 0x31};

    virtual Rect getImageSize() const = 0;
    virtual Point getImageOffset() const = 0;

protected:
    ~IDragImage() = default;
};

/** Follows the pointer after a press in view (press: the press's event, view coordinates) until it is
    more than 4 points away from the press on either axis (true: a drag begins) or the press ends by a
    release, another press, Escape or the window losing the pointer (false). The input read meanwhile
    stays queued and reaches the views afterwards in its order, so the press's release or moves still
    arrive. False at once for a view outside every window, an event without a mouse button, during a drag
    or another detection; with the headless back end, false once its queue is empty. Main thread only. */
bool ZorvDetectDrag(IView* view, const MouseEvent& press);

/** Limits of drops from other programs. */
struct DropLimits {
    static constexpr std::int32_t kMaxItems = 1024;
    static constexpr std::size_t kMaxPathLength = 4096;
};

/** The existing local paths among texts dropped from another program: absolute paths and "file" URLs
    (host empty or "localhost", percent escapes decoded), each at most kMaxPathLength bytes, at most
    kMaxItems of them; anything else (other texts, other URLs, relative or missing paths) is left out, so
    dropped text never becomes a location. */
std::vector<std::string> ZorvCheckDroppedPaths(const std::vector<std::string>& texts);

} // namespace tz

// Edit tools and their modes: what an edit view applies to pointer and touch input (cursor, handler of a
// press, tooltip, help), and ToolCollection, the tools of one editor of which a tool bar chooses one.
#pragma once

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "library/editing/model/EditModel.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/ViewController.h"
#include "platform/uibase/Image.h"

#include <cstdint>
#include <utility>

namespace tz {

class IMenu;
struct MouseEvent;
struct TouchEvent;

/** What a tool needs of the edit view it works in, besides what the model needs. */
class EditToolView : public EditModelView {
public:
    /** The view's theme (not retained), or null. */
    virtual ITheme* getToolTheme() const = 0;

protected:
    ~EditToolView() = default;
};

/** A tool's touch handler that also takes the gestures the GUI recognises from its touches. The edit view
    keeps the last one it was given and hands it the gestures sent to the view, also those (a tap) that
    arrive after the touch ended. */
class IToolGestureHandler : public IUnknown {
public:
    static constexpr UID iid{0x6A3E2F10, 0x55C1, 0x4B7D, 0x9E, 0x20, 0x31, 0x8C, 0x4F, 0x72, 0xA6, 0x0D};

    /** Answers whether the gesture was taken. */
    virtual bool handleGesture(const GestureEvent& event) = 0;

protected:
    ~IToolGestureHandler() = default;
};

/** A cursor a tool fetched from a view's theme by name. */
class ToolCursor : public Object {
public:
    ToolCursor(const char* name, const ThemeCursor& record) : record(record) { this->name.assign(name); }

    const char* getName() const { return name.str(); }
    const ThemeCursor& getRecord() const { return record; }

private:
    MutableCString name;
    ThemeCursor record;
};

class EditTool;
class ToolBar;
class ToolCollection;

/** One way a tool works; it may bring a tool of its own that acts while it is active. */
class EditToolMode : public Object {
    DECLARE_CLASS(EditToolMode, Object)
public:
    EditToolMode() = default;
    EditToolMode(const EditToolMode& other);
    EditToolMode& operator=(const EditToolMode&) = delete;

    Object* clone() const override { return new EditToolMode(*this); }

    const String& getTitle() const { return title; }
    void setTitle(const String& text) { title = text; }
    const char* getName() const { return name.str(); }
    void setName(const char* text) { name.assign(text); }
    const char* getIconName() const { return iconName.str(); }
    void setIconName(const char* text) { iconName.assign(text); }
    IImage* getIcon() const { return icon.get(); }
    void setIcon(IImage* image) { icon = retainRef(image); }
    EditTool* getHandler() const { return handler.get(); }
    void setHandler(ObjectRef<EditTool> tool);

private:
    String title;
    MutableCString name;
    MutableCString iconName;
    ObjectRef<IImage> icon;
    ObjectRef<EditTool> handler;
};

class EditTool : public Object {
    DECLARE_CLASS(EditTool, Object)
public:
    enum Flags : std::int32_t { kCrossCursor = 1, kIgnoresModeIcons = 2 };

    explicit EditTool(const char* name = nullptr, const String& title = String());
    /** Clones of the modes; the active mode is the clone at the active mode's position. */
    EditTool(const EditTool& other);
    EditTool& operator=(const EditTool&) = delete;

    Object* clone() const override { return new EditTool(*this); }

    // The tool's operations, in this order.
    /** No check that the mode is one of this tool's. */
    virtual void setActiveMode(EditToolMode* mode);
    virtual void onAttached(EditToolView& view, bool state);
    virtual bool onContextMenu(IMenu& menu);
    virtual bool extendModeMenu(IMenu& menu);
    /** Fetches the cursor when the tool holds none yet. */
    virtual void onMouseEnter(EditToolView& view, const MouseEvent& event);
    virtual void onMouseMove(EditToolView& view, const MouseEvent& event);
    virtual void onMouseLeave(EditToolView& view, const MouseEvent& event);
    virtual ObjectRef<IMouseHandler> createEditHandler(EditToolView& view, const MouseEvent& event);
    virtual ObjectRef<ITouchHandler> createTouchHandler(EditToolView& view, const TouchEvent& event);
    virtual String getTooltip();
    virtual ObjectRef<IUnknown> findHelp(EditToolView& view, const MouseEvent& event);

    /** Fetches the cursor from the view's theme again, whether one is held or not. */
    void updateCursor(EditToolView& view);

    const String& getTitle() const { return title; }
    void setTitle(const String& text) { title = text; }
    const char* getName() const { return name.str(); }
    void setName(const char* text) { name.assign(text); }
    const char* getCursorName() const { return cursorName.str(); }
    void setCursorName(const char* text) { cursorName.assign(text); }
    const char* getIconName() const { return iconName.str(); }
    void setIconName(const char* text) { iconName.assign(text); }
    IImage* getIcon() const { return icon.get(); }
    void setIcon(IImage* image) { icon = retainRef(image); }
    std::int32_t getFlags() const { return flags; }
    void setFlags(std::int32_t value) { flags = value; }
    bool wantsCrossCursor() const { return (flags & kCrossCursor) != 0; }
    std::int32_t getIgnoreModifier() const { return ignoreModifier; }
    void setIgnoreModifier(std::int32_t value) { ignoreModifier = value; }
    ToolCursor* getCursor() const { return cursor.get(); }

    /** Appends a mode, taking it over. */
    void addMode(ObjectRef<EditToolMode> mode);
    const ObjectList& getModes() const { return modes; }
    EditToolMode* getActiveMode() const { return activeMode; }

protected:
    /** Replaces the cursor (a tool that chooses it otherwise than by its cursor name). */
    void setCursor(ObjectRef<ToolCursor> object) { cursor = std::move(object); }

private:
    String title;
    MutableCString name;
    MutableCString cursorName;
    MutableCString iconName;
    ObjectRef<IImage> icon;
    std::int32_t flags = 0;
    std::int32_t ignoreModifier = 0;
    ObjectRef<ToolCursor> cursor;
    ObjectList modes;
    EditToolMode* activeMode = nullptr; // one of modes, not counted

    void fetchCursor(EditToolView& view);
};

/** What chooses a collection's active tool: the tool bar it is attached to. */
class IToolChooser {
public:
    /** The name of the current tool-bar item, or null when there is none. */
    virtual const char* getCurrentToolName() const = 0;
    /** The tool bar itself, when the chooser is one. */
    virtual ToolBar* asToolBar() { return nullptr; }
    /** Removes the collection from the tool bar's list, dropping its reference and the collection's link. */
    virtual void detachCollection(ToolCollection& collection) = 0;

protected:
    ~IToolChooser() = default;
};

/** The tools of one editor, in order. */
class ToolCollection : public Object {
    DECLARE_CLASS(ToolCollection, Object)
public:
    ToolCollection();
    /** Clones of the tools, attached to no tool bar. */
    ToolCollection(const ToolCollection& other);
    ToolCollection& operator=(const ToolCollection&) = delete;

    Object* clone() const override { return new ToolCollection(*this); }

    /** Appends a tool, taking it over. */
    void addTool(ObjectRef<EditTool> tool);
    const ObjectList& getTools() const { return tools; }
    /** The first tool of exactly that name, or null. */
    EditTool* findTool(const char* name) const;
    /** The tool named by the tool bar's current item, else the first tool; null when there are none. */
    EditTool* getActiveTool() const;

    /** Set while the collection is attached to a tool bar (by the tool bar). */
    void setToolBar(IToolChooser* chooser) { toolBar = chooser; }
    IToolChooser* getToolBar() const { return toolBar; }

private:
    ObjectList tools;
    IToolChooser* toolBar = nullptr; // not counted: the tool bar clears it when they part
};

/** An object that owns an editor's tool collection (the editor component): the tool bar under the
    pointer is found through the objects of the views there. */
class IToolCollectionOwner : public IUnknown {
public:
    static constexpr UID iid{0x5B0E6F38, 0x91C4, 0x4A2D, 0xB7, 0x3E, 0x08, 0xD6, 0x1F, 0x42, 0xC9, 0x75};

    virtual ToolCollection& getOwnedToolCollection() = 0;

protected:
    ~IToolCollectionOwner() = default;
};

/** Lists ToolCollection in the class list; once, main thread. */
void registerEditToolClasses();

} // namespace tz

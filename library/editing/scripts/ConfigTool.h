// Configured tools: an edit tool whose behaviour comes from a script object (the tool configuration),
// reached through the seven tool interfaces that scripts stand for through stubs.
#pragma once

#include "foundation/objects/core/String.h"
#include "library/editing/scripts/ToolAction.h"
#include "library/editing/tools/EditTool.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

class EditView;
class IHelpInformation;
class IMenu;
class IToolAction;
class IToolMode;

/** A tool's configuration: its texts, modes and the action under the pointer. */
class IToolConfiguration : public IUnknown {
public:
    static constexpr UID iid{0x12804A3F, 0x73EB, 0x409B, 0xAB, 0x48, 0xFC, 0xD7, 0x9C, 0x1D, 0xE9, 0xDF};

    virtual String getTitle() = 0;
    virtual String getName() = 0;
    virtual String getIcon() = 0;
    virtual ObjectRef<IToolAction> findAction(EditView& view, const MouseEvent& event) = 0;
    virtual std::int32_t countModes() = 0;
    virtual ObjectRef<IToolMode> getMode(std::int32_t index) = 0;
    virtual bool ignoresModeIcons() = 0;
    virtual void onAttached(EditView* view, bool state) = 0;
    virtual void onMouseLeave(EditView& view, const MouseEvent& event) = 0;
    virtual bool onContextMenu(IMenu& menu) = 0;
    virtual bool extendModeMenu(IMenu& menu) = 0;

protected:
    ~IToolConfiguration() = default;
};

/** One mode of a configuration; its handler configuration makes the mode's handler tool. */
class IToolMode : public IUnknown {
public:
    static constexpr UID iid{0x9DEBB0E8, 0x23F5, 0x4EBB, 0x92, 0x41, 0x04, 0xA8, 0x7B, 0xA2, 0xED, 0x9C};

    virtual String getTitle() = 0;
    virtual String getName() = 0;
    virtual String getIcon() = 0;
    virtual ObjectRef<IToolConfiguration> getHandler() = 0;

protected:
    ~IToolMode() = default;
};

class IToolHelp : public IUnknown {
public:
    static constexpr UID iid{0xB323FC62, 0x8CF1, 0x40C1, 0xBC, 0x6E, 0x83, 0x83, 0x2E, 0xC9, 0x34, 0x63};

    /** A context-help description, or null. */
    virtual ObjectRef<IHelpInformation> findHelp(EditView& view, const MouseEvent& event) = 0;

protected:
    ~IToolHelp() = default;
};

class IToolSet : public IUnknown {
public:
    static constexpr UID iid{0x75E80A30, 0xA2EA, 0x44CC, 0xAB, 0x0B, 0x2B, 0x3C, 0xD7, 0x91, 0x4F, 0xB8};

    virtual std::int32_t countTools() = 0;
    virtual ObjectRef<IToolConfiguration> getTool(std::int32_t index) = 0;

protected:
    ~IToolSet() = default;
};

/** What the pointer does where it is: cursor, tooltip, cross-hair wish, the press and the ignored keys. */
class IToolAction : public IUnknown {
public:
    static constexpr UID iid{0x5CE351CA, 0xC884, 0x44D1, 0x80, 0x8B, 0x56, 0xD8, 0xDF, 0x66, 0x3C, 0x87};

    virtual String getCursor(EditView& view, const MouseEvent& event) = 0;
    virtual String getTooltip() = 0;
    virtual bool wantsCrossCursor() = 0;
    /** The edit handler for the press, or null; the script may change the event's last field. */
    virtual ObjectRef<IMouseHandler> onMouseDown(EditView& view, MouseEvent& event) = 0;
    virtual std::int32_t getIgnoredModifier() = 0;

protected:
    ~IToolAction() = default;
};

/** Registers the stub classes of the seven tool interfaces (also done by the start-up hook
    "ToolConfiguration"); answers true. */
bool registerToolStubClasses();

/** An edit tool built from a configuration. */
class ConfigTool : public EditTool {
    DECLARE_CLASS(ConfigTool, EditTool)
public:
    /** Configurations may nest this deep through their modes' handlers. */
    static constexpr std::int32_t kMaxNesting = 16;

    explicit ConfigTool(ObjectRef<IToolConfiguration> configuration);
    /** Shares the configuration, help and current action. */
    ConfigTool(const ConfigTool& other);
    ConfigTool& operator=(const ConfigTool&) = delete;

    Object* clone() const override { return new ConfigTool(*this); }

    void setActiveMode(EditToolMode* mode) override;
    void onAttached(EditToolView& view, bool state) override;
    bool onContextMenu(IMenu& menu) override;
    bool extendModeMenu(IMenu& menu) override;
    void onMouseEnter(EditToolView& view, const MouseEvent& event) override;
    void onMouseMove(EditToolView& view, const MouseEvent& event) override;
    void onMouseLeave(EditToolView& view, const MouseEvent& event) override;
    ObjectRef<IMouseHandler> createEditHandler(EditToolView& view, const MouseEvent& event) override;
    ObjectRef<ITouchHandler> createTouchHandler(EditToolView& view, const TouchEvent& event) override;
    String getTooltip() override;
    ObjectRef<IUnknown> findHelp(EditToolView& view, const MouseEvent& event) override;

    IToolConfiguration* getConfiguration() const { return configuration.get(); }
    IToolAction* getCurrentAction() const { return currentAction.get(); }

private:
    struct Path;
    ConfigTool(ObjectRef<IToolConfiguration> configuration, const Path* path);
    void build(const Path* path);

    ObjectRef<IToolConfiguration> configuration;
    ObjectRef<IToolHelp> help;
    ObjectRef<IToolAction> currentAction;
    String cursorName;           // the name the cursor was last looked up by
    bool cursorLookedUp = false; // cursorName is in force (a leave or another theme asks again)
};

/** The touch action of a configured tool: a gesture begin becomes a press of the tool. */
class ConfigToolTouchAction : public ToolAction {
public:
    /** Holds the tool: a tool bar may let it go while a touch still runs. */
    explicit ConfigToolTouchAction(ConfigTool& tool) : tool(&tool) {}
    ObjectRef<IMouseHandler> createHandler(EditView& view, const GUIEvent& event, Point point) override;

private:
    ObjectRef<ConfigTool> tool;
};

} // namespace tz

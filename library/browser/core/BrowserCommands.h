// BrowserCommands: a browser's commands: the table of its own commands behind the focus guard, the
// commands on items the item models pass on, and the context and tab menus.
#pragma once

#include "platform/base/Commands.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>

namespace tz {

class Browser;
class BrowserNode;
class Container;
class IContextMenu;
class IUnknown;
class String;

/** A part of its browser, which it reaches through the browser's public face and its other parts. Main
    thread only. */
class BrowserCommands {
public:
    explicit BrowserCommands(Browser& browser) : browser(browser) {}
    BrowserCommands(const BrowserCommands&) = delete;
    BrowserCommands& operator=(const BrowserCommands&) = delete;

    /** The rows of the command table (category, name, arguments), announced at start-up. */
    struct Row {
        const char* category;
        const char* name;
        const char* arguments;
        bool (BrowserCommands::*handler)(const CommandRequest& command);
    };
    static const Row kRows[12];

    /** The table behind the focus guard, then the views, then the browser's children. */
    bool interpret(const CommandRequest& command);
    /** A command on items that browser's item model passes on: "Edit"/"Delete" through a node remover,
        "Set as Root", else the nodes' own; false without a model. */
    static bool interpretNodeCommand(Browser& browser, const CommandRequest& command, IUnknown* model,
                                     BrowserNode* node, Container* selection);
    /** The tab menu's tab selected first; the root, tab and refresh entries by the flags. */
    tresult extendContextMenu(IContextMenu* menu);
    /** The tab index of a tab menu's name ("TabView:browserStates" + separator + index, 64-bit decimal);
        false for a name of 22 characters or less, or one whose index is no number or overflows. */
    static bool parseTabMenuIndex(const char* name, std::int64_t& index);

private:
    bool ascendRoot(const CommandRequest& command) TZ_REQUIRES(theMainThread);
    bool resetRoot(const CommandRequest& command) TZ_REQUIRES(theMainThread);
    bool newTab(const CommandRequest& command) TZ_REQUIRES(theMainThread);
    bool newRootTab(const CommandRequest& command);
    bool closeTab(const CommandRequest& command) TZ_REQUIRES(theMainThread);
    bool renameTab(const CommandRequest& command) TZ_REQUIRES(theMainThread);
    bool refresh(const CommandRequest& command) TZ_REQUIRES(theMainThread);
    /** Lets the node about to be refreshed reload first; true. */
    bool prepareRefresh() TZ_REQUIRES(theMainThread);
    bool insertSelectedItem(const CommandRequest& command);
    bool navigateNextPrevious(const CommandRequest& command);
    bool navigateEnter(const CommandRequest& command);
    bool navigateBack(const CommandRequest& command) TZ_REQUIRES(theMainThread);
    /** Shows name in the form "RenameBrowserTabDialog" ("Name"); true with the name typed when confirmed. */
    static bool askTabName(String& name);
    /** defaultRoot, else the tree root. */
    BrowserNode* getHomeRoot() TZ_REQUIRES(theMainThread);
    /** Whether the tree view or the list view holds the focus. */
    bool isBrowserViewFocused() const;

    Browser& browser;
};

} // namespace tz

// The node model of every browser: BrowserNode (the base), FolderNode (owns child nodes), RootNode (the
// top of a browser's tree, which knows its browser), the records FlatFolderNode and SeparatorNode, the
// IBrowserNode face and the command face every node answers.
#pragma once

#include "library/browser/nodes/TreeViewNode.h"
#include "platform/base/Commands.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <functional>

namespace tz {

class Browser;
class BrowserNode;
class Container;
class IContextMenu;
class ISearchProvider;
class MutableCString;
class NodeRemover;
struct CellDrawInfo;
struct CellEditInfo;

/** The node face scripts and extensions see. */
class IBrowserNode : public IUnknown {
public:
    static constexpr UID iid{0x0460D9B4, 0xA1BB, 0x412E, 0xA1, 0xBC, 0x3A, 0x97, 0x7A, 0x29, 0x37, 0x70};

    /** The persistent name of the node's class record when it has one, else the class name. */
    virtual const char* getClassName() const = 0;
    /** True for "IBrowserNode"; else whether a class registered under name exists and the node casts to it.
     */
    virtual bool isKindOf(const char* className) const = 0;
    virtual String getTitle() const = 0;

protected:
    ~IBrowserNode() = default;
};

/** A node that decides on dropped data knowing the drag in progress and the view it is over (a folder of
    files installs its drag handler on the drag); the browser asks it before the plain data target. */
class INodeDataTarget : public IUnknown {
public:
    static constexpr UID iid{0x7B2E4C19, 0x3D5A, 0x4F81, 0x9C, 0x6E, 0x12, 0xA4, 0x58, 0xD0, 0x3F, 0x97};

    /** drag and view may be null; index -1 for the node itself. */
    virtual bool canInsertData(IUnknown* data, IUnknown* drag, IUnknown* view, std::int32_t index) = 0;

protected:
    ~INodeDataTarget() = default;
};

/** What the nodes of a tree know of the browser that shows it: the browser's node tree implements it and
    hands it to its root node, which keeps it uncounted. */
class IBrowserNodeHost {
public:
    virtual Browser* getHostBrowser() = 0;
    /** Redraws the node's items after its title or icon changed. */
    virtual void updateNodeItems(BrowserNode* node) = 0;

protected:
    ~IBrowserNodeHost() = default;
};

/** The base of every node. Main thread only. */
class BrowserNode : public Implements<TreeViewNode, IBrowserNode, ICommandHandler> {
    DECLARE_CLASS(BrowserNode, TreeViewNode)
public:
    BrowserNode() = default;
    /** parent is not retained: the folder that holds the node owns it. */
    explicit BrowserNode(const String& title, BrowserNode* parent = nullptr);
    /** A clone stands in no folder: its parent is null until a folder takes it. */
    BrowserNode(const BrowserNode& other);

    Object* clone() const override { return new BrowserNode(*this); }
    /** Folders first as FolderNode's exact class decides, then titles (see the class comment of FolderNode);
        a non-node by identity. */
    std::int32_t compare(const Object& other) const override;

    bool getProperty(Variant& value, const char* name) const override;
    /** "title" and "icon" also redraw the node's items in its browser. */
    bool setProperty(const char* name, const Variant& value) override;
    /** "isNodeType" (class name): 1 or 0. */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

    // The node's own operations, in this order.
    virtual Browser* getBrowser() const;
    virtual void setLocalizedTitle(const char* /*text*/) {}
    /** The title in UTF-8; false when it is empty. */
    virtual bool getPathName(MutableCString& name) const;
    virtual bool drawOverlay(const CellDrawInfo& /*info*/) { return false; }
    /** Reloads the node's content. */
    virtual bool refresh(bool /*keepExpansion*/) { return true; }
    virtual void removeNode(BrowserNode* /*child*/) {}
    virtual bool open(std::int32_t /*flags*/) { return false; }
    virtual bool activate(const char* /*columnID*/, const CellEditInfo* /*info*/) { return false; }
    virtual bool removeNodes(NodeRemover& /*remover*/) { return false; }
    /** A command of the node's menu or of the browser's table; selection holds the selected nodes or is null.
     */
    virtual bool interpretCommand(const CommandRequest& command, Container* selection);
    /** kNotImplemented when the class adds nothing. */
    virtual tresult appendContextMenu(IContextMenu* menu, Container* selection);
    virtual ISearchProvider* getSearchProvider() const;

    // IBrowserNode
    const char* getClassName() const override;
    bool isKindOf(const char* className) const override;
    String getTitle() const override { return ListViewItem::getTitle(); }

    // ICommandHandler: every category; the command goes to interpretCommand without selection.
    bool checkCommandCategory(const CommandRequest&) override { return true; }
    bool interpretCommand(const CommandRequest& command) override {
        return interpretCommand(command, nullptr);
    }

    BrowserNode* getParent() const {
        TZ_ASSERT_MAIN_THREAD();
        return parent;
    }
    void setParent(BrowserNode* node) {
        TZ_ASSERT_MAIN_THREAD();
        parent = node;
    }
    /** The host of the tree the node stands in (through its root), or null. */
    virtual IBrowserNodeHost* getNodeHost() const;

    /** Appends a command that opens a dialog: title + "...", no handler. */
    static tresult appendDialogCommand(IContextMenu* menu, const char* category, const char* name,
                                       const String& title);

private:
    BrowserNode* parent TZ_GUARDED_BY(theMainThread) = nullptr; // not counted
};

/** A node that owns child nodes. In the folder-first order a node counts as a folder only when its class
    is exactly FolderNode (the other node also when it is exactly "SortFolderNode"): derived folders sort
    among the other nodes by title. */
class FolderNode : public BrowserNode {
    DECLARE_CLASS(FolderNode, BrowserNode)
public:
    FolderNode() { children.setOwnsItems(true); }
    explicit FolderNode(const String& title, BrowserNode* parent = nullptr);
    /** Clones of other's children, each with this clone as its parent. */
    FolderNode(const FolderNode& other);
    /** Clears the children's parent, then releases them. */
    ~FolderNode() override;

    Object* clone() const override { return new FolderNode(*this); }

    bool isFolder() const override { return true; }
    bool getSubNodes(Container& list, std::int32_t flags) const override;
    /** Takes child out of the children and releases the folder's reference; nothing for a stranger. */
    void removeNode(BrowserNode* child) override;

    /** Appends node (taking over the caller's reference) and sets its parent; false for null, this folder
        or a node that stands in a folder already (the reference is then left with the caller). */
    bool addNode(BrowserNode* node);

    ObjectArray& getChildren() {
        TZ_ASSERT_MAIN_THREAD();
        return children;
    }
    const ObjectArray& getChildren() const {
        TZ_ASSERT_MAIN_THREAD();
        return children;
    }

    /** The first node below this folder, depth first in stored order, that predicate accepts; the folder
        itself is not tested. */
    BrowserNode* findNode(const std::function<bool(BrowserNode&)>& predicate) const;

    /** object as a FolderNode (a cast test), or null. */
    static FolderNode* cast(Object* object);

private:
    ObjectArray children TZ_GUARDED_BY(theMainThread){4};
};

/** The top of a browser's tree; its path name is always "root". */
class RootNode : public FolderNode {
    DECLARE_CLASS(RootNode, FolderNode)
public:
    RootNode() = default;
    /** host is not counted: the browser owns its root. */
    RootNode(IBrowserNodeHost* host, const String& title) : FolderNode(title), host(host) {}
    /** The clone knows no browser: a browser lets go of its own root only, so a copied host could outlive
        it. */
    RootNode(const RootNode& other) : FolderNode(other) {}

    Object* clone() const override { return new RootNode(*this); }

    Browser* getBrowser() const override {
        TZ_ASSERT_MAIN_THREAD();
        return host ? host->getHostBrowser() : nullptr;
    }
    bool getPathName(MutableCString& name) const override;
    ISearchProvider* getSearchProvider() const override { return nullptr; }
    IBrowserNodeHost* getNodeHost() const override {
        TZ_ASSERT_MAIN_THREAD();
        return host;
    }
    /** The browser leaves: the root knows none from now on. */
    void forgetHost() TZ_REQUIRES(theMainThread) { host = nullptr; }

private:
    IBrowserNodeHost* host TZ_GUARDED_BY(theMainThread) = nullptr;
};

/** A folder whose nodes share its node path (for subclasses; nothing here makes one). */
class FlatFolderNode : public FolderNode {
    DECLARE_CLASS(FlatFolderNode, FolderNode)
public:
    using FolderNode::FolderNode;
    Object* clone() const override { return new FlatFolderNode(*this); }
};

/** A separating row that cannot be selected (for subclasses; nothing here makes one). */
class SeparatorNode : public BrowserNode {
    DECLARE_CLASS(SeparatorNode, BrowserNode)
public:
    using BrowserNode::BrowserNode;
    Object* clone() const override { return new SeparatorNode(*this); }
};

} // namespace tz

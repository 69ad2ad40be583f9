// NodeRemover: one removal ("Edit"/"Delete") of selected nodes. Each node class removes the nodes it knows
// and lists those the browser must take out of its tree afterwards; a node whose removal finishes later
// defers that step to a posted message.
#pragma once

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/Object.h"
#include "platform/base/Commands.h"

namespace tz {

class Browser;
class BrowserNode;

class NodeRemover : public Implements<Object, ICommandHandler> {
public:
    /** Keeps browser counted until the remover ends: a deferred step may come after its last other
        holder let go. */
    explicit NodeRemover(Browser& browser);
    ~NodeRemover() override;

    /** Adds a selected node (retained), in selection order. */
    void addNode(BrowserNode* node);
    /** Check-only: whether any node would remove something. Else removes, then takes the listed nodes out
        of the tree (at once, or on a posted "removeNodes" when deferTreeUpdate was set); true. */
    bool perform(bool checkOnly);
    /** Takes every node of removedNodes out of the browser's tree, then clears the tree's selection. */
    void removeFromTree();

    bool isCheckOnly() const { return checkOnly; }
    /** Marks a node handled: it leaves pending. */
    void setHandled(BrowserNode* node);
    /** A node lists itself (retained) for the tree update. */
    void addRemovedNode(BrowserNode* node);

    const ObjectList& getNodes() const { return nodes; }
    const ObjectList& getPending() const { return pending; }
    const ObjectList& getRemovedNodes() const { return removedNodes; }
    Browser& getBrowser() const { return browser; }

    bool deferTreeUpdate = false;

    // ICommandHandler: only "perform" (deferred by the desktop).
    bool checkCommandCategory(const CommandRequest&) override { return true; }
    bool interpretCommand(const CommandRequest& command) override;
    /** "removeNodes". */
    void notify(ISubject* subject, IMessage& message) override;

private:
    /** The removal after the desktop's deferral. */
    bool run(bool checkOnly);

    bool checkOnly = false;
    Browser& browser;        // retained
    ObjectList nodes;        // retained
    ObjectList pending;      // not retained
    ObjectList removedNodes; // retained
};

} // namespace tz

// The workspace manager.
#include "platform/gui/commands/WorkspaceManager.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tz {

namespace {

// Keeps a list of named workspaces, each a counted object with its own perspectives, and a plain
// pointer to the current one. The list holds one reference to each workspace and the registering
// caller gets another, so a handle still works after removal, only without its owner. Activation
// starts at the workspace, goes through manager() and is checked against the list before the
// workspace becomes current. All of this state belongs to the main thread, so no lock is taken.
class WorkspaceManager;
WorkspaceManager& manager();

class Workspace final : public Counted<IWorkspace> {
public:
    Workspace(std::string name, IUnknown* owner) : name(std::move(name)), owner(owner) {}

    const char* getWorkspaceName() const override TZ_REQUIRES(theMainThread) { return name.c_str(); }
    void activate() override TZ_REQUIRES(theMainThread);
    IUnknown* getOwner() const override TZ_REQUIRES(theMainThread) { return owner; }

    bool addPerspective(const char* perspective) override TZ_REQUIRES(theMainThread) {
        if (!perspective || !*perspective) return false;
        if (std::find(perspectives.begin(), perspectives.end(), perspective) != perspectives.end())
            return false;
        perspectives.emplace_back(perspective);
        // Only an empty current is filled: after "Mixing" and then "Editing" it is still "Mixing".
        // Empty names are refused above, so "" can stand for no perspective.
        if (current.empty()) current = perspective;
        return true;
    }
    std::int32_t countPerspectives() const override TZ_REQUIRES(theMainThread) {
        return static_cast<std::int32_t>(perspectives.size());
    }
    const char* getPerspective(std::int32_t index) const override TZ_REQUIRES(theMainThread) {
        if (index < 0 || index >= countPerspectives()) return nullptr;
        // Points into the stored string, so a later addPerspective, which may move the strings,
        // can end its life.
        return perspectives[static_cast<std::size_t>(index)].c_str();
    }
    bool selectPerspective(const char* perspective) override TZ_REQUIRES(theMainThread) {
        if (!perspective ||
            std::find(perspectives.begin(), perspectives.end(), perspective) == perspectives.end())
            return false;
        current = perspective;
        return true;
    }
    const char* getCurrentPerspective() const override TZ_REQUIRES(theMainThread) { return current.c_str(); }

    void forgetOwner() TZ_REQUIRES(theMainThread) { owner = nullptr; }

private:
    std::string name TZ_GUARDED_BY(theMainThread);
    // Holds no reference. It is cleared on removal and on reset, because a caller's handle can
    // outlive the registration.
    IUnknown* owner TZ_GUARDED_BY(theMainThread);
    std::vector<std::string> perspectives TZ_GUARDED_BY(theMainThread);
    std::string current TZ_GUARDED_BY(theMainThread);
};

class WorkspaceManager final : public IWorkspaceManager {
public:
    IWorkspace* registerWorkspace(const char* name, IUnknown* owner) override TZ_REQUIRES(theMainThread) {
        if (!name || !*name || findWorkspace(name)) return nullptr;
        ObjectRef<Workspace> workspace = makeRef<Workspace>(name, owner);
        workspaces.push_back(workspace);
        // The copy in the list is the manager's reference; detach passes the local one on without
        // releasing it, so the caller has to release it.
        return workspace.detach();
    }

    bool removeWorkspace(IWorkspace* workspace) override TZ_REQUIRES(theMainThread) {
        const auto it = std::find_if(workspaces.begin(), workspaces.end(),
                                     [&](const ObjectRef<Workspace>& w) { return w.get() == workspace; });
        if (it == workspaces.end()) return false;
        (*it)->forgetOwner();
        // Done before the erase, which may release the last reference: current holds none of its
        // own and would be left pointing at a destroyed workspace.
        if (current == workspace) current = nullptr;
        workspaces.erase(it);
        return true;
    }

    IWorkspace* findWorkspace(const char* name) const override TZ_REQUIRES(theMainThread) {
        // A null name is looked up as "", which registerWorkspace never lets in, so the answer is
        // null.
        const std::string_view wanted(name ? name : "");
        for (const ObjectRef<Workspace>& workspace : workspaces)
            if (wanted == workspace->getWorkspaceName()) return workspace.get();
        return nullptr;
    }

    std::int32_t countWorkspaces() const override TZ_REQUIRES(theMainThread) {
        return static_cast<std::int32_t>(workspaces.size());
    }
    IWorkspace* getCurrentWorkspace() const override TZ_REQUIRES(theMainThread) { return current; }

    void reset() override TZ_REQUIRES(theMainThread) {
        for (ObjectRef<Workspace>& workspace : workspaces)
            workspace->forgetOwner();
        workspaces.clear();
        current = nullptr;
    }

    void activated(Workspace* workspace) TZ_REQUIRES(theMainThread) {
        // A workspace that was removed but is still held by a caller is not found here, and
        // current stays as it was.
        for (const ObjectRef<Workspace>& known : workspaces)
            if (known.get() == workspace) current = workspace;
    }

private:
    std::vector<ObjectRef<Workspace>> workspaces TZ_GUARDED_BY(theMainThread);
    IWorkspace* current TZ_GUARDED_BY(theMainThread) = nullptr; // one of workspaces
};

WorkspaceManager& manager() {
    static WorkspaceManager* instance =
        new WorkspaceManager; // never destroyed: owners may unregister at exit
    return *instance;
}

// Defined down here because it needs the complete WorkspaceManager.
void Workspace::activate() { manager().activated(this); }

} // namespace

IWorkspaceManager& ZorvGetWorkspaceManager() {
    TZ_ASSERT_MAIN_THREAD();
    return manager();
}

} // namespace tz

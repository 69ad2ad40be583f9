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

class WorkspaceManager;
WorkspaceManager& manager();

class Workspace final : public Counted<IWorkspace> {
public:
    Workspace(std::string name, IUnknown* owner) : name(std::move(name)), owner(owner) {}

    const char* getWorkspaceName() const override { return name.c_str(); }
    void activate() override;
    IUnknown* getOwner() const override { return owner; }

    bool addPerspective(const char* perspective) override {
        if (!perspective || !*perspective) return false;
        if (std::find(perspectives.begin(), perspectives.end(), perspective) != perspectives.end())
            return false;
        perspectives.emplace_back(perspective);
        if (current.empty()) current = perspective;
        return true;
    }
    std::int32_t countPerspectives() const override { return static_cast<std::int32_t>(perspectives.size()); }
    const char* getPerspective(std::int32_t index) const override {
        if (index < 0 || index >= countPerspectives()) return nullptr;
        return perspectives[static_cast<std::size_t>(index)].c_str();
    }
    bool selectPerspective(const char* perspective) override {
        if (!perspective ||
            std::find(perspectives.begin(), perspectives.end(), perspective) == perspectives.end())
            return false;
        current = perspective;
        return true;
    }
    const char* getCurrentPerspective() const override { return current.c_str(); }

    void forgetOwner() { owner = nullptr; }

private:
    std::string name;
    IUnknown* owner;
    std::vector<std::string> perspectives;
    std::string current;
};

class WorkspaceManager final : public IWorkspaceManager {
public:
    IWorkspace* registerWorkspace(const char* name, IUnknown* owner) override {
        if (!name || !*name || findWorkspace(name)) return nullptr;
        ObjectRef<Workspace> workspace = makeRef<Workspace>(name, owner);
        workspaces.push_back(workspace);
        return workspace.detach();
    }

    bool removeWorkspace(IWorkspace* workspace) override {
        const auto it = std::find_if(workspaces.begin(), workspaces.end(),
                                     [&](const ObjectRef<Workspace>& w) { return w.get() == workspace; });
        if (it == workspaces.end()) return false;
        (*it)->forgetOwner();
        if (current == workspace) current = nullptr;
        workspaces.erase(it);
        return true;
    }

    IWorkspace* findWorkspace(const char* name) const override {
        const std::string_view wanted(name ? name : "");
        for (const ObjectRef<Workspace>& workspace : workspaces)
            if (wanted == workspace->getWorkspaceName()) return workspace.get();
        return nullptr;
    }

    std::int32_t countWorkspaces() const override { return static_cast<std::int32_t>(workspaces.size()); }
    IWorkspace* getCurrentWorkspace() const override { return current; }

    void reset() override {
        for (ObjectRef<Workspace>& workspace : workspaces)
            workspace->forgetOwner();
        workspaces.clear();
        current = nullptr;
    }

    void activated(Workspace* workspace) {
        for (const ObjectRef<Workspace>& known : workspaces)
            if (known.get() == workspace) current = workspace;
    }

private:
    std::vector<ObjectRef<Workspace>> workspaces;
    IWorkspace* current = nullptr; // one of workspaces
};

WorkspaceManager& manager() {
    static WorkspaceManager* instance =
        new WorkspaceManager; // never destroyed: owners may unregister at exit
    return *instance;
}

void Workspace::activate() { manager().activated(this); }

} // namespace

IWorkspaceManager& ZorvGetWorkspaceManager() {
    TZ_ASSERT_MAIN_THREAD();
    return manager();
}

} // namespace tz

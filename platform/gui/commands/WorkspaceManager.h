// ZorvGetWorkspaceManager: named workspaces that components register while they live, with their
// perspectives.
#pragma once

#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

/** A workspace: a name, its owner and the perspectives (named arrangements) it offers. */
class IWorkspace : public IUnknown {
public:
    static constexpr UID iid{0xA3461FE4, 0x8B36, 0x4FF0, 0x95, 0xF3, 0x2B, 0x84, 0x0B, 0x7A, 0xB9, 0x26};

    virtual const char* getWorkspaceName() const = 0;
    /** Makes this the manager's current workspace (before its views are made). */
    virtual void activate() = 0;
    /** The owner (not retained: the owner removes the workspace before it goes), or null once removed. */
    virtual IUnknown* getOwner() const = 0;

    /** Adds a perspective; false for an empty name or one already there. The first becomes current. */
    virtual bool addPerspective(const char* name) = 0;
    virtual std::int32_t countPerspectives() const = 0;
    virtual const char* getPerspective(std::int32_t index) const = 0;
    /** False for a name the workspace does not have. */
    virtual bool selectPerspective(const char* name) = 0;
    /** The current perspective ("" when it has none). */
    virtual const char* getCurrentPerspective() const = 0;

protected:
    ~IWorkspace() = default;
};

/** The workspace manager. Main thread only. */
class IWorkspaceManager {
public:
    /** A new workspace (count 1 for the caller; the manager keeps its own), or null for an empty name or
        one already registered. */
    virtual IWorkspace* registerWorkspace(const char* name, IUnknown* owner) = 0;
    /** The manager drops the workspace; it forgets its owner. False for one it does not hold. */
    virtual bool removeWorkspace(IWorkspace* workspace) = 0;
    /** The workspace of that name (not retained), or null. */
    virtual IWorkspace* findWorkspace(const char* name) const = 0;
    virtual std::int32_t countWorkspaces() const = 0;
    /** The workspace last activated while registered (not retained), or null. */
    virtual IWorkspace* getCurrentWorkspace() const = 0;
    /** Forgets every workspace (tests). */
    virtual void reset() = 0;

protected:
    ~IWorkspaceManager() = default;
};

/** The process-wide workspace manager (never destroyed). */
IWorkspaceManager& ZorvGetWorkspaceManager();

} // namespace tz

// The faces through which the GUI, scripts, parameters and the host protocol reach a component: lifecycle,
// parameter source, view provider, command receiver, context menu source, application info (the object
// resolver and the parameter listener come with the parameters, which call them).
#pragma once

#include "foundation/objects/core/ApplicationHooks.h"
#include "foundation/objects/core/String.h"
#include "framework/application/parameters/IObjectResolver.h"
#include "framework/application/parameters/IParamListener.h"
#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

class IParameter;
class Variant;
// Views and menus come with the GUI layer; the faces here only pass them through.
class IView;
class IContextMenu;
struct Rect;

/** Three-step lifecycle of a component and its subtree. */
class IComponentLifecycle : public IUnknown {
public:
    static constexpr UID iid{0x11688BDB, 0xF961, 0x4535, 0xAC, 0xDA, 0x1D, 0x29, 0x75, 0x8E, 0xC6, 0xC8};

    /** Keeps context (retained) and initializes the children in order; 0 on success, else the first
        failing child's code after the children before it were terminated again. */
    virtual tresult initialize(IUnknown* context) = 0;
    /** Terminates the children from the last to the first and drops the context; 0. */
    virtual tresult terminate() = 0;
    /** False when the component or one of its children refuses to terminate now. */
    virtual bool canTerminate() = 0;

protected:
    ~IComponentLifecycle() = default;
};

/** The parameters of an owner, and the objects it publishes by name. Results carry no new reference. */
class IParamSource : public IUnknown {
public:
    static constexpr UID iid{0x46EE5C3A, 0x6A49, 0x4EBC, 0xA0, 0x74, 0x4F, 0xC4, 0xC5, 0x92, 0xEE, 0xD9};

    virtual std::int32_t parameterCount() const = 0;
    /** Null for an index outside 0 .. count - 1. */
    virtual IParameter* parameterAt(std::int32_t index) const = 0;
    /** By exact name, or "@list[i]" for element i of the attached list named list. */
    virtual IParameter* findParameter(const char* name) const = 0;
    virtual IParameter* findParameterByTag(std::int32_t tag) const = 0;
    /** The object published under name; iid is for owners that answer special names themselves. */
    virtual IUnknown* getObject(const char* name, const UID& iid) = 0;

protected:
    ~IParamSource() = default;
};

/** Custom views that a skin asks a component for by name. */
class IViewProvider : public IUnknown {
public:
    static constexpr UID iid{0x94FD1217, 0x5A3B, 0x4AA1, 0x9A, 0x4A, 0x06, 0x7E, 0x57, 0x05, 0x2B, 0x95};

    /** A new view (the caller owns it), or null. */
    virtual IView* makeView(const char* name, const Variant& data, const Rect& bounds) = 0;

protected:
    ~IViewProvider() = default;
};

/** Components receive commands through the foundation's command handler face: checkCommandCategory is
    the category test, interpretCommand the handling (a request with checkOnly only asks). */
using ICommandReceiver = ICommandHandler;

/** Entries that a component adds to a context menu the GUI builds. */
class IContextMenuSource : public IUnknown {
public:
    static constexpr UID iid{0xBAE9709A, 0xAF57, 0x439B, 0x98, 0x09, 0x8E, 0x98, 0x08, 0x46, 0x8D, 0xA2};

    /** 0 when entries were added; kNotImplemented when the component adds none. */
    virtual tresult extendContextMenu(IContextMenu* menu) = 0;

protected:
    ~IContextMenuSource() = default;
};

/** The application's identity, as the root component answers it. */
struct ApplicationInfo {
    String applicationId;
    String title;
    String version;
    String company;
};

class IApplicationInfo : public IUnknown {
public:
    static constexpr UID iid{0x483F5B4B, 0xEB8E, 0x4E50, 0xB5, 0xE1, 0x29, 0x4B, 0xC2, 0x22, 0x78, 0x2C};

    virtual tresult getApplicationInfo(ApplicationInfo& info) = 0;

protected:
    ~IApplicationInfo() = default;
};

} // namespace tz

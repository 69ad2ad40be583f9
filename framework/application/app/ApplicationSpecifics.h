// ApplicationSpecifics: what differs between operating systems, kept in a component below the application,
// with one variant per platform.
#pragma once

#include "framework/application/components/Component.h"
#include "platform/base/ObjectRef.h"

namespace tz {

/** A component named "ApplicationSpecifics". It may hold one object for the alert service; terminating
    tells the service to drop it and lets it go. */
class ApplicationSpecifics : public Component {
    DECLARE_CLASS(ApplicationSpecifics, Component)
public:
    ApplicationSpecifics();
    /** The clone holds its own reference on the object it copies. */
    ApplicationSpecifics(const ApplicationSpecifics& other) = default;
    ~ApplicationSpecifics() override;

    Object* clone() const override;
    tresult terminate() override;

    /** Hands object (retained) to the alert service and keeps it; null drops the one kept. */
    void setAlertReference(IUnknown* object);
    IUnknown* getAlertReference() const { return alertReference.get(); }

protected:
    /** Tells the alert service to drop the kept object and lets it go. */
    void dropAlertReference();

private:
    ObjectRef<IUnknown> alertReference;
};

/** The Windows variant: two further objects, the second of which the alert service lists. */
class Win32ApplicationSpecifics : public ApplicationSpecifics {
    DECLARE_CLASS(Win32ApplicationSpecifics, ApplicationSpecifics)
public:
    Win32ApplicationSpecifics() = default;
    Win32ApplicationSpecifics(const Win32ApplicationSpecifics& other) = default;
    ~Win32ApplicationSpecifics() override;

    Object* clone() const override;
    /** Removes the second object from the alert service, then the base's handling. */
    tresult terminate() override;

    void setFirstReference(IUnknown* object) { firstReference.assign(object); }
    IUnknown* getFirstReference() const { return firstReference.get(); }
    void setSecondReference(IUnknown* object) { secondReference.assign(object); }
    IUnknown* getSecondReference() const { return secondReference.get(); }

private:
    ObjectRef<IUnknown> firstReference;
    ObjectRef<IUnknown> secondReference;
};

/** The security store that file access of sandboxed platforms goes through. The platforms this program
    runs on have none, so the default store only counts its start and stop calls. */
class IFileSecurityStore {
public:
    virtual void start() = 0;
    virtual void stop() = 0;

protected:
    ~IFileSecurityStore() = default;
};

/** The process-wide store (never destroyed). */
IFileSecurityStore& getFileSecurityStore();
/** Replaces the store (tests); null restores the default. Not owned. */
void setFileSecurityStore(IFileSecurityStore* store);

/** The macOS variant: starts the file security store when made and stops it when destroyed. */
class MacOSApplicationSpecifics : public ApplicationSpecifics {
    DECLARE_CLASS(MacOSApplicationSpecifics, ApplicationSpecifics)
public:
    MacOSApplicationSpecifics();
    MacOSApplicationSpecifics(const MacOSApplicationSpecifics& other);
    ~MacOSApplicationSpecifics() override;
    Object* clone() const override;
};

/** The iOS variant: as the macOS one. */
class IosApplicationSpecifics : public ApplicationSpecifics {
    DECLARE_CLASS(IosApplicationSpecifics, ApplicationSpecifics)
public:
    IosApplicationSpecifics();
    IosApplicationSpecifics(const IosApplicationSpecifics& other);
    ~IosApplicationSpecifics() override;
    Object* clone() const override;
};

/** The Linux variant: nothing beyond the base. The application makes this one here. */
class LinuxApplicationSpecifics : public ApplicationSpecifics {
    DECLARE_CLASS(LinuxApplicationSpecifics, ApplicationSpecifics)
public:
    LinuxApplicationSpecifics() = default;
    LinuxApplicationSpecifics(const LinuxApplicationSpecifics& other) = default;
    ~LinuxApplicationSpecifics() override;
    Object* clone() const override;
};

} // namespace tz

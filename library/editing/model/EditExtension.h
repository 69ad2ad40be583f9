// Edit extensions: named objects that add behaviour to every new edit model, and the process-wide
// registry that offers each new model to them.
#pragma once

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "platform/base/ObjectRef.h"

namespace tz {

class EditModel;
class Object;

/** A named extension; the system registers none itself. The hooks 2 to 6 have no caller in the system. */
class EditExtension : public Object {
    DECLARE_CLASS(EditExtension, Object)
public:
    explicit EditExtension(const char* name = nullptr);
    EditExtension(const EditExtension& other);
    EditExtension& operator=(const EditExtension&) = delete;

    Object* clone() const override { return new EditExtension(*this); }

    /** The name, empty for an extension made by name. */
    const char* getName() const { return name.str(); }

    virtual void extendModel(EditModel& model, Object* editorComponent);
    virtual ObjectRef<Object> hook2(Object* first, Object* second, Object* third);
    virtual ObjectRef<Object> hook3(Object* first, Object* second);
    virtual void hook4(Object* argument);
    virtual bool hook5(Object* first, Object* second);
    virtual bool hook6(Object* first, Object* second, Object* third);

protected:
    MutableCString name;
};

/** The registry in use: made on first request, released by the kernel at shut-down. It forwards every
    hook to its extensions in registration order. */
class EditExtensionRegistry : public EditExtension {
    DECLARE_CLASS(EditExtensionRegistry, EditExtension)
public:
    EditExtensionRegistry();
    /** A copy holds its own references to the same extensions. */
    EditExtensionRegistry(const EditExtensionRegistry& other);
    /** Clears the instance pointer when this is the registry in use. */
    ~EditExtensionRegistry() override;

    Object* clone() const override { return new EditExtensionRegistry(*this); }

    /** The registry in use (no new reference), made and put on the kernel's clean-up list on first
        request. Main thread. */
    static EditExtensionRegistry& instance();
    /** The registry in use, or null when none has been made. */
    static EditExtensionRegistry* peekInstance();

    /** Appends an extension, taking over the reference; false for null. */
    bool addExtension(ObjectRef<EditExtension> extension);
    /** The first extension of exactly that name, or null. */
    EditExtension* findExtension(const char* name) const;
    const ObjectList& getExtensions() const { return extensions; }

    void extendModel(EditModel& model, Object* editorComponent) override;
    ObjectRef<Object> hook2(Object* first, Object* second, Object* third) override;
    ObjectRef<Object> hook3(Object* first, Object* second) override;
    void hook4(Object* argument) override;
    bool hook5(Object* first, Object* second) override;
    bool hook6(Object* first, Object* second, Object* third) override;

    /** Any name: the registered extension of that name; nothing when there is none. */
    bool getProperty(Variant& value, const char* name) const override;

private:
    ObjectList extensions;
};

} // namespace tz

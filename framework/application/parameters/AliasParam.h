// AliasParam: a parameter that stands for another one, its original. It keeps its own name, tag,
// controller and three flags and passes everything about the value to the original; without one it answers
// neutral values. Its observers see every message of the original as if the alias had sent it.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/Result.h"

#include <cstdint>

namespace tz {

class AliasParam : public Implements<Object, IParameter, IAliasParameter> {
    DECLARE_CLASS(AliasParam, Object)
public:
    static constexpr UID kClassID{0x249D8E02, 0xE1D6, 0x43E0, 0x8B, 0xE5, 0xA6, 0xC7, 0xDB, 0x57, 0xE0, 0xCE};
    /** The argument of the "changed" message that announces a new original. */
    static constexpr std::int32_t kOriginalChanged = static_cast<std::int32_t>(fourCC("Orig"));
    /** The flags the alias keeps itself (asked and set with exactly one of these masks). */
    static constexpr std::uint32_t kOwnFlags[] = {kStorable, kZadavu, kNotifyController};
    /** How many forwarded calls may be nested before an alias answers the neutral value: a chain of
        parameters that leads back to itself ends there instead of exhausting the stack. */
    static constexpr std::int32_t kMaxForwardDepth = 64;

    explicit AliasParam(const MutableCString& name = MutableCString());
    /** The same type, tag, flags, name, original and controller; the copy observes the original too, so
        that it lets go of it when the original is destroyed. */
    AliasParam(const AliasParam& other);
    AliasParam& operator=(const AliasParam&) = delete;
    /** The controller hears nothing more; the original is let go ("changed" with 'Orig'), then "destroyed"
        goes to the observers. */
    ~AliasParam() override;

    /** IParameter, the alias face, Object's faces; then whatever the original answers. */
    tresult queryInterface(const UID& iid, void** out) override;

    // Object
    Object* clone() const override;
    /** Messages from the original: "destroyed" lets it go; anything else goes on to the controller
        (kNotifyController) and the observers. */
    void notify(ISubject* subject, IMessage& message) override;
    /** The original's properties; false without an original. */
    bool getProperty(Variant& value, const char* name) const override;
    bool setProperty(const char* name, const Variant& value) override;
    /** "setOriginal", "hasOriginal", "setFeedbackNeeded"; any other method goes to the original. */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;
    using Object::toString;

    // IAliasParameter
    /** Nothing when original is this alias or already its original. Refused, with a warning and the old
        original kept, when original's chain of originals leads back to this alias. */
    void setOriginal(IParameter* original) override;
    bool hasOriginal() const override { return original != nullptr; }

    /** The type getType answers; -1 (the default) stands for the original's own type. */
    void setType(std::int32_t newType) { type = newType; }
    /** The original, no new reference; null without one. */
    IParameter* getDirectOriginal() const { return original; }

    // IParameter
    std::int32_t getType() const override;
    const MutableCString& getName() const override { return name; }
    void setName(const MutableCString& newName) override;
    bool isEnabled() const override;
    void setEnabled(bool state) override;
    bool hasFlag(std::uint32_t mask) const override;
    void setFlag(std::uint32_t mask, bool state) override;
    std::int32_t getUserValue() const override;
    void setUserValue(std::int32_t value) override;
    void connect(IParamListener* newController, std::int32_t newTag) override;
    std::int32_t getTag() const override { return tag; }
    IParamListener* getController() const override { return controller; }
    bool performUpdate() override;
    void beginEdit() override;
    void endEdit() override;
    IParameter* getOriginal() override;
    IUnknown* resolve() override;
    Variant getValue() const override;
    void setValue(const Variant& value, bool update) override;
    Variant getMin() const override;
    Variant getMax() const override;
    void setMin(const Variant& value) override;
    void setMax(const Variant& value) override;
    Variant getDefault() const override;
    void setDefault(const Variant& value) override;
    Variant boundValue(const Variant& value) const override;
    bool canIncrement() const override;
    std::int32_t getPrecision() const override;
    bool setPrecision(std::int32_t precision) override;
    void increment() override;
    void decrement() override;
    void takeValue(IParameter& other, bool update) override;
    float getNormalized() const override;
    void setNormalized(float value, bool update) override;
    float normalize(const Variant& value) const override;
    Variant denormalize(float value) const override;
    IParamCurve* getCurve() const override;
    void setCurve(IParamCurve* curve) override;
    IFormatter* getFormatter() const override;
    void setFormatter(IFormatter* formatter) override;
    void toString(String& out, const Variant& value) const override;
    void getString(String& out) const override;
    void fromString(const String& text, bool update) override;

    IParameter* asParameter() { return this; }

    /** Builds the class record's method table: the alias's own methods, then those of Parameter,
        ListParam and ImageProvider. The kernel runs it at start-up (init hook "AliasParam", priority 0);
        later calls change nothing. Answers true. */
    static bool buildMethodTable();

private:
    /** Calls f with the original, or answers neutral without one or when forwarded calls nest too deep. */
    template <class R, class F>
    R forward(R neutral, F&& f) const;
    template <class F>
    void forwardVoid(F&& f) const;
    /** Whether original's chain of originals leads back to this alias. */
    bool leadsBackHere(IParameter* candidate) const;
    void observeOriginal(IParameter* parameter);
    void signalOwn(IMessage& message);
    void notifyControllerOf(IMessage& message);
    static bool isOwnFlag(std::uint32_t mask);

    std::int32_t type = -1;
    std::int32_t tag = 0;
    std::uint32_t flags = 0;
    MutableCString name;
    IParameter* original = nullptr;       // not counted: its owner outlives the alias or says "destroyed"
    ISubject* originalSubject = nullptr;  // the original's subject face that the alias observes
    IParamListener* controller = nullptr; // not counted
};

} // namespace tz

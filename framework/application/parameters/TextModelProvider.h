// TextModelProvider: a parameter whose value is an editable text model (multi-line texts such as lyrics).
#pragma once

#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/Parameter.h"
#include "platform/base/ObjectRef.h"

namespace tz {

class TextModelProvider : public Implements<Parameter, ITextModelProvider> {
    DECLARE_CLASS(TextModelProvider, Parameter)
public:
    static constexpr UID kClassID{0x19E52C6D, 0xF51F, 0x46D3, 0xA5, 0x58, 0xD7, 0xA5, 0xFE, 0x61, 0xC9, 0x60};

    explicit TextModelProvider(const MutableCString& name = MutableCString());
    /** Shares the same text model. */
    TextModelProvider(const TextModelProvider& other) = default;
    TextModelProvider& operator=(const TextModelProvider&) = delete;

    Object* clone() const override;
    using Object::toString;

    // IParameter
    std::int32_t getType() const override { return kTextModelType; }
    bool canIncrement() const override { return false; }
    void increment() override {}
    void decrement() override {}
    /** The text model as an object value; empty without one. */
    Variant getValue() const override;
    /** An object value's text-model face, anything else null, goes to setTextModel. */
    void setValue(const Variant& value, bool update) override;
    /** The model's text; empty without a model. */
    void toString(String& out, const Variant& value) const override;
    void getString(String& out) const override;
    /** The model takes the text, then a change is announced and, with update, performUpdate; nothing
        without a model. */
    void fromString(const String& text, bool update) override;

    // ITextModelProvider
    ITextModel* getTextModel() const override { return model.get(); }
    /** Nothing when it is the stored model; else keeps it, announces and, with update, performUpdate. */
    void setTextModel(ITextModel* model, bool update) override;

private:
    ObjectRef<ITextModel> model;
};

} // namespace tz

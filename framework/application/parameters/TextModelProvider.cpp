// TextModelProvider: the text model value and its text.
#include "framework/application/parameters/TextModelProvider.h"

#include "foundation/objects/core/String.h"
#include "framework/application/parameters/ParamValues.h"

namespace tz {

// The one parameter class whose record carries no namespace.
DEFINE_CLASS(TextModelProvider, Parameter, "TextModelProvider");
CLASS_INITIALIZER(TextModelProvider) = ClassDescription::Initializer(TextModelProvider::typeInfo)
                                           .classID(TextModelProvider::kClassID)
                                           .registerClass();

TextModelProvider::TextModelProvider(const MutableCString& name) : Implements(name) {}

Object* TextModelProvider::clone() const { return new TextModelProvider(*this); }

Variant TextModelProvider::getValue() const { return objectValue(model.get()); }

void TextModelProvider::setValue(const Variant& value, bool update) {
    // Runs even if the model turns out to be the stored one; direct calls to setTextModel() do not
    // pass here.
    clearZadavuState();
    auto newModel = objectFace<ITextModel>(value);
    setTextModel(newModel.get(), update);
}

void TextModelProvider::setTextModel(ITextModel* newModel, bool update) {
    // Compares identity, not text: another model with equal text still replaces the stored one and
    // is announced.
    if (newModel == model.get()) return;
    model.assign(newModel);
    signalChanged();
    if (update) performUpdate();
}

void TextModelProvider::getString(String& out) const {
    // Cleared first so that, without a model, the caller's old text does not survive.
    out.clear();
    if (model) model->getText(out);
}

void TextModelProvider::toString(String& out, const Variant&) const { getString(out); }

void TextModelProvider::fromString(const String& text, bool update) {
    if (!model) return;
    // The text goes into the model itself, so clones sharing it see the new text too. There is no
    // comparison with the old text, so setting an equal one signals again.
    model->setText(text);
    signalChanged();
    if (update) performUpdate();
}

} // namespace tz

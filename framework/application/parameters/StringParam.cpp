// StringParam: the text value and its update frame.
#include "framework/application/parameters/StringParam.h"

namespace tz {

DEFINE_CLASS(StringParam, Parameter, "StringParam");
CLASS_INITIALIZER(StringParam) = ClassDescription::Initializer(StringParam::typeInfo)
                                     .classNamespace("Zorv")
                                     .classID(StringParam::kClassID)
                                     .registerClass();

StringParam::StringParam(const MutableCString& name) : Parameter(name) {}

StringParam::StringParam(const StringParam& other) : Parameter(other) {}

Object* StringParam::clone() const { return new StringParam(*this); }

Variant StringParam::getValue() const {
    Variant value;
    value.setStringShared(text);
    return value;
}

Variant StringParam::getDefault() const {
    Variant value;
    value.setStringShared(defaultText);
    return value;
}

void StringParam::setDefault(const Variant& value) {
    String newDefault;
    value.toString(newDefault);
    defaultText = newDefault;
}

Variant StringParam::boundValue(const Variant& value) const {
    String bound;
    value.toString(bound);
    Variant result;
    result.setStringShared(bound);
    return result;
}

void StringParam::setValue(const Variant& value, bool update) {
    clearZadavuState();
    if (value.isString()) fromString(value.asString(), update);
}

void StringParam::toString(String& out, const Variant&) const { out = text; }

void StringParam::fromString(const String& newText, bool update) {
    if (text.equals(newText)) {
        keepValue(update);
        return;
    }
    changeValue(update, [&] { text = newText; });
}

} // namespace tz

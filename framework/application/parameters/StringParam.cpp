// StringParam: the text value and its update frame.
#include "framework/application/parameters/StringParam.h"

#include "platform/base/ThreadAnnotations.h"

#include <unordered_map>

namespace tz {

namespace {

/** The default texts of the string parameters that have one. Parameters are made and go on any thread,
    so the table has a lock. */
class DefaultTexts {
public:
    String find(const StringParam* parameter) {
        MutexLock lock(mutex);
        const auto found = texts.find(parameter);
        return found != texts.end() ? found->second : String();
    }

    /** An empty text is no entry. */
    void keep(const StringParam* parameter, const String& text) {
        MutexLock lock(mutex);
        if (text.isEmpty())
            texts.erase(parameter);
        else
            texts[parameter] = text;
    }

    void forget(const StringParam* parameter) {
        MutexLock lock(mutex);
        texts.erase(parameter);
    }

    /** Made once and never destroyed: parameters may go during static destruction. */
    static DefaultTexts& instance() {
        static auto* table = new DefaultTexts;
        return *table;
    }

private:
    Mutex mutex;
    std::unordered_map<const StringParam*, String> texts TZ_GUARDED_BY(mutex);
};

/** text's object, with one reference for the caller. */
IString* retainedText(const String& text) {
    IString* object = text.getText();
    object->retain();
    return object;
}

} // namespace

DEFINE_CLASS(StringParam, Parameter, "StringParam");
CLASS_INITIALIZER(StringParam) = ClassDescription::Initializer(StringParam::typeInfo)
                                     .classNamespace("Zorv")
                                     .classID(StringParam::kClassID)
                                     .registerClass();

StringParam::StringParam(const MutableCString& name) : Parameter(name), text(retainedText(String())) {}

StringParam::StringParam(const StringParam& other) : Parameter(other), text(retainedText(String())) {}

StringParam::~StringParam() {
    DefaultTexts::instance().forget(this);
    text->release();
}

Object* StringParam::clone() const { return new StringParam(*this); }

Variant StringParam::getValue() const {
    Variant value;
    text->retain();
    value.adoptString(text);
    return value;
}

Variant StringParam::getDefault() const {
    Variant value;
    value.setStringShared(DefaultTexts::instance().find(this));
    return value;
}

void StringParam::setDefault(const Variant& value) {
    String newDefault;
    value.toString(newDefault);
    DefaultTexts::instance().keep(this, newDefault);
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

void StringParam::toString(String& out, const Variant&) const { out = getText(); }

void StringParam::fromString(const String& newText, bool update) {
    if (text->equals(newText.getText())) {
        keepValue(update);
        return;
    }
    changeValue(update, [&] {
        IString* old = text;
        text = retainedText(newText);
        old->release();
    });
}

} // namespace tz

// Test doubles for parameters: a controller that records what its parameters tell it, an observer that
// records the signals it receives, and a formatter with a fixed text form.
#pragma once

#include "foundation/objects/core/Formatter.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/parameters/IParamListener.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/ObjectRef.h"

#include <cstdio>
#include <string>
#include <vector>

namespace tz::test {

/** The value of a parameter as short text: integers as they are, doubles with up to six digits. */
inline std::string valueText(const Variant& value) {
    if (value.isFloat()) {
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), "%g", value.asDouble());
        return buffer;
    }
    String text;
    value.toString(text);
    return text.toUTF8();
}

/** Records, in order: "update <value>" for paramChanged (the value the controller sees at that moment),
    "begin"/"end" for paramEditing, and "notify <message>" for messages reaching its observer face. */
class RecordingController : public Implements<Object, IParamListener> {
public:
    bool paramChanged(IParameter* parameter) override {
        events.push_back("update " + valueText(parameter->getValue()));
        return answer;
    }
    void paramEditing(IParameter*, bool begin) override { events.push_back(begin ? "begin" : "end"); }
    void notify(ISubject*, IMessage& message) override {
        events.push_back(std::string("notify ") + message.getID().str());
    }
    /** Takes the announcements, recording each with the value, when takesAnnouncements is set. */
    bool paramAnnounced(IParameter* parameter, const char* id) override {
        if (!takesAnnouncements) return false;
        events.push_back(std::string("announced ") + id + " " + valueText(parameter->getValue()));
        return true;
    }

    std::vector<std::string> events;
    bool answer = true;
    bool takesAnnouncements = false;
};

/** Records the identifiers of the messages its subjects signal. */
class RecordingObserver : public Object {
public:
    void notify(ISubject*, IMessage& message) override {
        messages.push_back(message.getID().str());
        for (std::int32_t i = 0; i < message.getArgCount(); ++i)
            arguments.push_back(valueText(message.getArg(i)));
    }
    std::vector<std::string> messages;
    std::vector<std::string> arguments;
};

/** Observes object for as long as it lives. */
class ScopedObserver {
public:
    explicit ScopedObserver(IUnknown* subject) : subject(subject) {
        observer = makeRef<RecordingObserver>();
        addObserver(subject, observer.get());
    }
    ~ScopedObserver() { removeObserver(subject.get(), observer.get()); }
    ScopedObserver(const ScopedObserver&) = delete;
    ScopedObserver& operator=(const ScopedObserver&) = delete;

    std::vector<std::string>& messages() { return observer->messages; }
    std::vector<std::string>& arguments() { return observer->arguments; }
    RecordingObserver* get() { return observer.get(); }

private:
    ObjectRef<IUnknown> subject;
    ObjectRef<RecordingObserver> observer;
};

/** Prints "<prefix><number>" and scans texts of that form back; anything else fails. */
class PrefixFormatter : public Implements<Object, IFormatter> {
public:
    PrefixFormatter(const char* prefix, bool normalized) : prefix(prefix), normalized(normalized) {}

    bool isNormalized() const override { return normalized; }
    bool print(String& out, const Variant& value) const override {
        out = String(prefix.c_str());
        out.append(String(valueText(value).c_str()));
        return true;
    }
    bool scan(Variant& out, const String& text) const override {
        const std::string utf8 = text.toUTF8();
        if (utf8.rfind(prefix, 0) != 0) return false;
        const String rest(utf8.substr(prefix.size()).c_str());
        double number = 0;
        if (!rest.getFloatValue(number)) return false;
        out.setDouble(number);
        return true;
    }
    const char* getName() const override { return nullptr; }

private:
    std::string prefix;
    bool normalized;
};

} // namespace tz::test

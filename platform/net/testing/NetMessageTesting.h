// Messages for the network library's tests: a name and the numbers passed with it, made through the
// library's message maker (installed for the test's length) and recorded by an observer.
#pragma once

#include "platform/base/Counted.h"
#include "platform/base/Subject.h"
#include "platform/base/VariantData.h"
#include "platform/net/NetMessages.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace tz::test {

class NumberedMessage final : public Counted<IMessage> {
public:
    NumberedMessage(const char* id, const VariantData* arguments, std::int32_t count) : name(id) {
        for (std::int32_t i = 0; i < count; ++i)
            numbers.push_back(arguments[i].kind() == VariantData::kFloat ? arguments[i].floatValue
                                                                         : double(arguments[i].intValue));
    }
    const MutableCString& getID() const override { std::abort(); }
    std::int32_t getArgCount() const override { return static_cast<std::int32_t>(numbers.size()); }
    const Variant& getArg(std::int32_t) const override { std::abort(); }

    std::string name;
    std::vector<double> numbers;

    static IMessage* make(const char* id, const VariantData* arguments, std::int32_t count) {
        return new NumberedMessage(id, arguments, count);
    }
};

/** Makes the library's messages NumberedMessages while it lives. */
class NumberedMessageScope {
public:
    NumberedMessageScope() { ZorvSetNetMessageMaker(&NumberedMessage::make); }
    ~NumberedMessageScope() { ZorvSetNetMessageMaker(nullptr); }
    NumberedMessageScope(const NumberedMessageScope&) = delete;
    NumberedMessageScope& operator=(const NumberedMessageScope&) = delete;
};

/** Every NumberedMessage it hears, in order. */
class NumberedRecorder final : public Counted<IObserver> {
public:
    struct Heard {
        std::string name;
        std::vector<double> numbers;
    };
    void notify(ISubject*, IMessage& message) override {
        const auto& named = static_cast<const NumberedMessage&>(message);
        heard.push_back({named.name, named.numbers});
    }
    bool saw(const std::string& name) const {
        for (const Heard& one : heard)
            if (one.name == name) return true;
        return false;
    }
    /** The first number of each message of that name. */
    std::vector<double> firstNumbers(const std::string& name) const {
        std::vector<double> numbers;
        for (const Heard& one : heard)
            if (one.name == name && !one.numbers.empty()) numbers.push_back(one.numbers.front());
        return numbers;
    }
    std::vector<Heard> heard;
};

} // namespace tz::test

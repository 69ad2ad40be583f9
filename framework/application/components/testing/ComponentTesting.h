// Test components that write their lifecycle and command calls into a shared log, and a parameter
// listener that counts what it hears.
#pragma once

#include "foundation/objects/core/Object.h"
#include "framework/application/components/Component.h"
#include "framework/application/parameters/IParamListener.h"
#include "framework/application/parameters/IParameter.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace tz::test {

/** A component that logs "name.initialize;", "name.terminate;", "name.canTerminate;",
    "name.check;" and "name.command;" and answers as configured. */
class LoggingComponent : public Component {
public:
    LoggingComponent(const char* name, std::string& log) : Component(String(name)), log(log) {}

    tresult initialize(IUnknown* context) override {
        log += label() + ".initialize;";
        if (initializeResult != kResultOk) return initializeResult;
        return Component::initialize(context);
    }
    tresult terminate() override {
        log += label() + ".terminate;";
        return Component::terminate();
    }
    bool canTerminate() override {
        log += label() + ".canTerminate;";
        return allowTerminate && Component::canTerminate();
    }
    bool checkCommandCategory(const CommandRequest& command) override {
        log += label() + ".check;";
        if (acceptedCategory) return std::strcmp(command.getCategory(), acceptedCategory) == 0;
        return Component::checkCommandCategory(command);
    }
    bool interpretCommand(const CommandRequest& command) override {
        log += label() + ".command;";
        if (handles) {
            lastInvoker = command.invoker;
            lastCheckOnly = command.checkOnly;
            return true;
        }
        return Component::interpretCommand(command);
    }

    std::string label() const { return getName().toUTF8(); }

    std::string& log;
    tresult initializeResult = kResultOk;
    bool allowTerminate = true;
    const char* acceptedCategory = nullptr; // null: the base rule (has children)
    bool handles = false;                   // true: takes every command it is given
    IUnknown* lastInvoker = nullptr;
    bool lastCheckOnly = false;
};

/** A controller that counts its calls; it answers observers' notify too (for kNotifyController). */
class CountingListener : public Implements<Object, IParamListener> {
public:
    bool paramChanged(IParameter* parameter) override {
        changes++;
        lastChanged = parameter;
        return true;
    }
    void paramEditing(IParameter*, bool begin) override { begin ? begins++ : ends++; }

    std::int32_t changes = 0;
    std::int32_t begins = 0;
    std::int32_t ends = 0;
    IParameter* lastChanged = nullptr;
};

} // namespace tz::test

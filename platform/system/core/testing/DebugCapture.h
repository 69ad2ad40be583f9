// Captures debug output and warning reports for tests while the object lives.
#pragma once

#include "platform/system/core/DebugOutput.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tz {

/** Collects everything printed on the debug output, and each warning report, instead of letting it reach
    standard error; the default sinks are back when the object goes. One at a time. */
class DebugCapture {
public:
    struct Warning {
        const void* module;
        std::string text;
    };

    DebugCapture() : shared(std::make_shared<State>()) {
        ZorvSetDebugOutput([state = shared](std::string_view text) {
            std::lock_guard lock(state->mutex);
            state->output.append(text);
        });
        ZorvSetWarningReport([state = shared](const void* module, std::string_view text) {
            std::lock_guard lock(state->mutex);
            state->warnings.push_back({module, std::string(text)});
        });
    }
    ~DebugCapture() {
        ZorvSetDebugOutput({});
        ZorvSetWarningReport({});
    }

    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    /** Everything printed so far, as one text. */
    std::string output() const {
        std::lock_guard lock(shared->mutex);
        return shared->output;
    }
    /** The texts of the warnings reported so far, in order. */
    std::vector<std::string> warnings() const {
        std::lock_guard lock(shared->mutex);
        std::vector<std::string> texts;
        for (const Warning& warning : shared->warnings)
            texts.push_back(warning.text);
        return texts;
    }
    /** The warnings reported so far with their modules, in order. */
    std::vector<Warning> warningReports() const {
        std::lock_guard lock(shared->mutex);
        return shared->warnings;
    }
    void clear() {
        std::lock_guard lock(shared->mutex);
        shared->output.clear();
        shared->warnings.clear();
    }

private:
    struct State {
        std::mutex mutex;
        std::string output;
        std::vector<Warning> warnings;
    };
    std::shared_ptr<State> shared;
};

} // namespace tz

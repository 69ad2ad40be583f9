// What the batch tests share: a progress indicator that writes down what it is told and can press its own
// cancel button, installed as the process's indicator class while a test runs.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/actions/Action.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/core/ErrorHandler.h"
#include "platform/system/plugins/PlugInManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tz::test {

using Entries = std::vector<std::string>;

/** Writes down titles, texts and options; fractions apart (-1 for a value of unknown length). */
class RecordingIndicator : public Implements<Object, IProgressIndicator> {
public:
    explicit RecordingIndicator(Entries& log) : log(log) {}
    void setTitle(const String& text) override { log.push_back("title " + text.toUTF8()); }
    void setText(const String& text) override {
        log.push_back("text " + text.toUTF8());
        if (cancelOnText && cancelOnText(text.toUTF8())) cancel();
    }
    void setProgress(const ProgressValue& value) override {
        fractions.push_back(value.reserved & 1 ? -1.0 : value.fraction);
    }
    void setOptions(std::uint32_t options) override { log.push_back("options " + std::to_string(options)); }
    void beginProgress() override { log.push_back("begin"); }
    void endProgress() override { log.push_back("end"); }
    /** The user's cancel button. */
    void cancel() {
        Message message{MutableCString("cancelButtonHit")};
        signal(message);
    }

    Entries& log;
    std::vector<double> fractions;
    /** Presses cancel when it answers true for a text shown. */
    std::function<bool(const std::string& text)> cancelOnText;
};

/** Installs RecordingIndicator as the indicator class and clears the error handler around each test. */
class IndicatorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ZorvGetErrorHandler().clearErrors();
        ZorvGetPlugInManager().unregisterFactory(kProgressIndicatorClass);
        ASSERT_TRUE(ZorvGetPlugInManager().registerFactory(kProgressIndicatorClass, [this] {
            indicator = new RecordingIndicator(indicatorLog);
            indicator->cancelOnText = cancelOnText;
            kept = ObjectRef<RecordingIndicator>(indicator); // read after the run
            return static_cast<IUnknown*>(static_cast<IProgressIndicator*>(indicator));
        }));
    }
    void TearDown() override {
        kept = nullptr;
        ZorvGetPlugInManager().unregisterFactory(kProgressIndicatorClass);
        ZorvGetErrorHandler().clearErrors();
    }

    Entries indicatorLog;
    RecordingIndicator* indicator = nullptr; // the one made last
    ObjectRef<RecordingIndicator> kept;
    std::function<bool(const std::string& text)> cancelOnText;
};

} // namespace tz::test

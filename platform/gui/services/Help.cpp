/*
 * Collects what inputs do as lists of code and text, and keeps the one list currently on display
 * while help mode is on. A view fills an information object and hands it to the manager, which
 * retains it until it is replaced, cleared or help mode ends. Topics and context help open no
 * window here: each request is added to the headless record and reported as done.
 */
#include "platform/gui/services/Help.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/services/Services.h"
#include "platform/system/threads/MainThread.h"

#include <string>
#include <vector>

namespace tz {
namespace {

class HelpInformation final : public Counted<IHelpInformation> {
public:
    // The flags are dropped; the text is kept as a UTF-8 copy, empty for null.
    void addEntry(std::int32_t code, std::int32_t, const IString* text) override TZ_REQUIRES(theMainThread) {
        entries.push_back({code, ZorvUtf8Of(text)});
    }
    std::int32_t countEntries() const override TZ_REQUIRES(theMainThread) {
        return static_cast<std::int32_t>(entries.size());
    }
    std::int32_t getCode(std::int32_t index) const override TZ_REQUIRES(theMainThread) {
        return inside(index) ? at(index).code : 0;
    }
    // The pointer is lent from the entry, so it must not be kept across a later addEntry, which
    // may move the entries.
    const char* getText(std::int32_t index) const override TZ_REQUIRES(theMainThread) {
        return inside(index) ? at(index).text.c_str() : nullptr;
    }

private:
    struct Entry {
        std::int32_t code;
        std::string text;
    };
    bool inside(std::int32_t index) const TZ_REQUIRES(theMainThread) {
        return index >= 0 && index < countEntries();
    }
    const Entry& at(std::int32_t index) const TZ_REQUIRES(theMainThread) {
        return entries[static_cast<std::size_t>(index)];
    }
    std::vector<Entry> entries TZ_GUARDED_BY(theMainThread);
};

class HelpManager final : public Uncounted<IHelpManager> {
public:
    bool isHelpMode() const override TZ_REQUIRES(theMainThread) { return helpMode; }
    // Leaving help mode releases the shown information; with showInformation ignoring calls
    // outside the mode, nothing is on display while it is off.
    void setHelpMode(bool on) override TZ_REQUIRES(theMainThread) {
        helpMode = on;
        if (!on) shown.reset();
    }
    void showInformation(IHelpInformation* information) override TZ_REQUIRES(theMainThread) {
        if (!helpMode) return;
        // A null information empties the reference, which clears the display.
        shown.assign(information);
    }
    IHelpInformation* getShownInformation() const override TZ_REQUIRES(theMainThread) { return shown.get(); }
    bool showTopic(const char* topic) override TZ_REQUIRES(theMainThread) {
        if (!topic || !*topic) return false;
        lastTopic = topic;
        ZorvGetHeadlessUI().record({"help", lastTopic, 0, 0, false, {}, {}});
        return true;
    }
    // Recorded with number 1, where a topic has 0, so the two can be told apart; the last topic
    // stays as it was.
    bool showContextHelp() override TZ_REQUIRES(theMainThread) {
        ZorvGetHeadlessUI().record({"help", "context", 1, 0, false, {}, {}});
        return true;
    }
    // Lent from the manager's own string: valid until the next topic or a reset changes it.
    const char* getLastTopic() const override TZ_REQUIRES(theMainThread) { return lastTopic.c_str(); }
    bool areTooltipsOn() const override TZ_REQUIRES(theMainThread) { return tooltipsOn; }
    void setTooltipsOn(bool on) override TZ_REQUIRES(theMainThread) { tooltipsOn = on; }

    // Returns to the starting state, in which tooltips are on and help mode is off.
    void reset() TZ_REQUIRES(theMainThread) {
        helpMode = false;
        shown.reset();
        lastTopic.clear();
        tooltipsOn = true;
    }

private:
    bool helpMode TZ_GUARDED_BY(theMainThread) = false;
    ObjectRef<IHelpInformation> shown TZ_GUARDED_BY(theMainThread);
    std::string lastTopic TZ_GUARDED_BY(theMainThread);
    bool tooltipsOn TZ_GUARDED_BY(theMainThread) = true;
};

HelpManager& theManager() {
    static HelpManager& manager = *new HelpManager; // never destroyed, as the other services
    return manager;
}

} // namespace

IHelpManager& ZorvGetHelpManager() {
    TZ_ASSERT_MAIN_THREAD();
    return theManager();
}

IUnknown* ZorvCreateHelpInformation() { return static_cast<IHelpInformation*>(new HelpInformation); }

void ZorvResetHelpManager() { theManager().reset(); }

} // namespace tz

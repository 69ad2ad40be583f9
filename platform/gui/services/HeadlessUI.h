// What the services would have shown, recorded, and the scripted replies that stand for the user when the
// GUI runs headless (tests, machines without a display).
#pragma once

#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tz {

class IString;

/** What a headless run showed: its family ("alert", "question", "dialog", "options", "fileSelector", "shell",
   "help", "desktop"), its text (UTF-8), a number (the alert kind, the dialog options, the selector mode) and
   the reply it answered, with whether a script gave it. */
struct ShownUI {
    std::string what;
    std::string text;
    std::int32_t number = 0;
    std::int32_t reply = 0;
    bool scripted = false;
    std::string answer;                 // a text reply (the file a selector chose)
    std::vector<std::string> arguments; // the shell: the argument vector it would have run
};

/** A reply that stands for the user: it answers the first later UI of the family whose text contains
    `text` (empty: any) and whose number equals `number` (-1: any), once. */
struct ScriptedReply {
    std::string what;
    std::string text;
    std::int32_t number = -1;
    std::int32_t reply = 0;
    std::string answer;
};

/** The headless script and record. Main thread only. */
class HeadlessUI {
public:
    void addReply(ScriptedReply reply) TZ_REQUIRES(theMainThread) { replies.push_back(std::move(reply)); }
    /** Takes the first matching reply out of the script; false when none matches. */
    bool takeReply(const char* what, const std::string& text, std::int32_t number, ScriptedReply& out)
        TZ_REQUIRES(theMainThread);
    std::int32_t countReplies() const TZ_REQUIRES(theMainThread) {
        return static_cast<std::int32_t>(replies.size());
    }

    void record(ShownUI shown) TZ_REQUIRES(theMainThread) { this->shown.push_back(std::move(shown)); }
    const std::vector<ShownUI>& getShown() const TZ_REQUIRES(theMainThread) { return shown; }
    /** The last shown UI of the family, or null. */
    const ShownUI* lastShown(const char* what) const TZ_REQUIRES(theMainThread);

    /** Forgets the script and the record. */
    void reset() {
        TZ_ASSERT_MAIN_THREAD();
        replies.clear();
        shown.clear();
    }

private:
    std::vector<ScriptedReply> replies TZ_GUARDED_BY(theMainThread);
    std::vector<ShownUI> shown TZ_GUARDED_BY(theMainThread);
};

HeadlessUI& ZorvGetHeadlessUI();

/** Whether the GUI runs without a display, so the services record and answer from the script. */
bool ZorvIsHeadlessGUI();

/** A text object's characters as UTF-8 (invalid ones replaced); empty for null. */
std::string ZorvUtf8Of(const IString* text);

} // namespace tz

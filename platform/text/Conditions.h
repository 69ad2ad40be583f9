// Conditional processing instructions of XML documents ("<?not:platform win?>"): which ones switch the
// reading of what follows off, tested against the answers the program gives.
#pragma once

#include <string>

namespace tz {

/** What conditions are tested against. The defaults are those of the program's original target, a
    64-bit desktop release build for Windows on Arm: documents were written for it, so every build
    answers the same unless a caller (a test) sets other answers. */
struct ConditionAnswers {
    std::string platform = "win";           // "platform": included when its data holds this
    std::string architecture = "win_arm64"; // "platform_arch"
    bool desktop64 = true;                  // "platform64", "desktop_platform": data "0" answers !desktop64
    std::string configuration = "release";  // "config": compared without regard to case

    bool operator==(const ConditionAnswers&) const = default;
};

/** The condition state of one document being read.

    An instruction's target names the condition, after the prefixes "nested:" (only while included: an
    instruction read while excluded keeps the document excluded) and then "not:" (inverts the answer):
    - "platform": included when the data is empty or contains the platform answer;
    - "platform_arch": likewise with the architecture answer;
    - "platform64", "desktop_platform": included unless the data is "0" (for a 64-bit desktop);
    - "config": included when the data is empty or equals the configuration answer, case aside;
    - "language": included when the data is empty or contains the current language code;
    - "defined": included when the data is empty or the definitions text contains it.
    Any other target keeps the state (inverted under "not:"). */
class Conditions {
public:
    /** Texts the conditions read from higher layers. */
    using TextSource = std::string (*)();

    /** Tested against the process-wide answers as they are at each evaluation. */
    Conditions() = default;
    /** Tested against answers of its own. */
    explicit Conditions(const ConditionAnswers& answers);

    /** Evaluates one instruction (target and data in UTF-8 or ASCII; null counts as empty). */
    void evaluate(const char* target, const char* data);
    /** Whether a target names a condition (with or without its prefixes). */
    static bool isConditionTarget(const char* target);

    bool isExcluded() const { return excluded; }
    void setExcluded(bool state) { excluded = state; }

    /** The process-wide answers (copied). */
    static ConditionAnswers getAnswers();
    static void setAnswers(const ConditionAnswers& answers);
    /** Back to the defaults of ConditionAnswers. */
    static void resetAnswers();

    /** Where "language" reads the current language code (null: "en"), read once per source set. */
    static void setLanguageSource(TextSource source);
    static std::string getLanguage();
    /** Where "defined" finds its definitions; null restores the default source. */
    static void setDefinitionsSource(TextSource source);
    /** The source that null restores: none, until a higher layer installs its own. */
    static void setDefaultDefinitionsSource(TextSource source);
    static std::string getDefinitions();

private:
    bool excluded = false;
    bool ownAnswers = false;
    ConditionAnswers answers;
};

} // namespace tz

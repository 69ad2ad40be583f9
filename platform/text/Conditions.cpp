/*
 * Decides, instruction by instruction, whether what follows in a document is left out. evaluate
 * strips the prefixes from a target, has answer judge the bare name and folds the verdict into the
 * excluded flag, which carries over from one call to the next. The answers and the cached language
 * sit in one process-wide record behind a mutex, while the definitions come through two atomic
 * function pointers without a lock. An object built with its own answers still takes language and
 * definitions from the process-wide sources.
 */
#include "platform/text/Conditions.h"

#include "platform/base/ThreadAnnotations.h"

#include <atomic>
#include <cstring>

namespace tz {
namespace {

std::string noText() { return std::string(); }
std::string english() { return "en"; }

// Constant initialization sets both pointers before any code runs, so a source installed by a
// static initializer elsewhere is not overwritten later. Null in definitionsSource means that the
// default applies.
constinit std::atomic<Conditions::TextSource> defaultDefinitionsSource{&noText};
constinit std::atomic<Conditions::TextSource> definitionsSource{nullptr};

struct SharedAnswers {
    Mutex mutex;
    ConditionAnswers answers TZ_GUARDED_BY(mutex);
    Conditions::TextSource languageSource TZ_GUARDED_BY(mutex) = &english;
    bool languageRead TZ_GUARDED_BY(mutex) = false;
    std::string language TZ_GUARDED_BY(mutex);
};

SharedAnswers& shared() {
    static SharedAnswers instance;
    return instance;
}

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool equalsIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        const char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        const char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

// An empty part is found in every text, so an empty answer or language code includes whatever the
// data says.
bool contains(const char* text, const std::string& part) {
    return std::strstr(text, part.c_str()) != nullptr;
}

enum class Answer { kIncluded, kExcluded, kUnknown };

Answer decide(bool included) { return included ? Answer::kIncluded : Answer::kExcluded; }

/** The answer of a condition name without prefixes; kUnknown for a name that is no condition. */
Answer answer(const char* name, const char* data, const ConditionAnswers& answers) {
    const bool empty = *data == 0;
    if (std::strcmp(name, "platform") == 0) return decide(empty || contains(data, answers.platform));
    if (std::strcmp(name, "platform_arch") == 0) return decide(empty || contains(data, answers.architecture));
    // With desktop64 true, data "0" gives false == true and is excluded; empty data gives true ==
    // true and is included.
    if (std::strcmp(name, "platform64") == 0 || std::strcmp(name, "desktop_platform") == 0)
        return decide((std::strcmp(data, "0") != 0) == answers.desktop64);
    if (std::strcmp(name, "config") == 0)
        return decide(empty || equalsIgnoringCase(data, answers.configuration.c_str()));
    if (std::strcmp(name, "language") == 0) return decide(empty || contains(data, Conditions::getLanguage()));
    if (std::strcmp(name, "defined") == 0)
        return decide(empty || contains(Conditions::getDefinitions().c_str(), data));
    return Answer::kUnknown;
}

// The prefix order is fixed: "not:nested:platform" sets only negated and leaves "nested:platform",
// which is no condition name.
const char* withoutPrefixes(const char* target, bool& nested, bool& negated) {
    nested = startsWith(target, "nested:");
    if (nested) target += std::strlen("nested:");
    negated = startsWith(target, "not:");
    if (negated) target += std::strlen("not:");
    return target;
}

} // namespace

Conditions::Conditions(const ConditionAnswers& own) : ownAnswers(true), answers(own) {}

void Conditions::evaluate(const char* target, const char* data) {
    bool nested = false;
    bool negated = false;
    const char* name = withoutPrefixes(target ? target : "", nested, negated);
    const bool previous = excluded;
    switch (answer(name, data ? data : "", ownAnswers ? answers : getAnswers())) {
    case Answer::kIncluded:
        excluded = false;
        break;
    case Answer::kExcluded:
        excluded = true;
        break;
    case Answer::kUnknown:
        break;
    }
    // The inversion comes before the nested rule, so "not:" cannot lift an outer exclusion:
    // "nested:not:config" read while excluded stays excluded whatever the data is.
    if (negated) excluded = !excluded;
    if (nested && previous) excluded = true;
}

bool Conditions::isConditionTarget(const char* target) {
    bool nested = false;
    bool negated = false;
    const char* name = withoutPrefixes(target ? target : "", nested, negated);
    // Empty data settles the text conditions before they ask for a text, so this check runs
    // neither the language source nor the definitions source.
    return answer(name, "", ConditionAnswers()) != Answer::kUnknown;
}

ConditionAnswers Conditions::getAnswers() {
    SharedAnswers& state = shared();
    MutexLock lock(state.mutex);
    return state.answers;
}

void Conditions::setAnswers(const ConditionAnswers& newAnswers) {
    SharedAnswers& state = shared();
    MutexLock lock(state.mutex);
    state.answers = newAnswers;
}

void Conditions::resetAnswers() { setAnswers(ConditionAnswers()); }

void Conditions::setLanguageSource(TextSource source) {
    SharedAnswers& state = shared();
    MutexLock lock(state.mutex);
    state.languageSource = source ? source : &english;
    state.languageRead = false;
}

std::string Conditions::getLanguage() {
    SharedAnswers& state = shared();
    MutexLock lock(state.mutex);
    if (!state.languageRead) {
        // The source runs with the mutex held, so threads asking at the same time share one read
        // and get the same text.
        state.language = state.languageSource();
        state.languageRead = true;
    }
    return state.language;
}

void Conditions::setDefinitionsSource(TextSource source) { definitionsSource.store(source); }

void Conditions::setDefaultDefinitionsSource(TextSource source) {
    defaultDefinitionsSource.store(source ? source : &noText);
}

std::string Conditions::getDefinitions() {
    // The pointer is loaded once, so the test and the call use the same source. The default needs
    // no test, because its setter replaces null with noText.
    const TextSource source = definitionsSource.load();
    return (source ? source : defaultDefinitionsSource.load())();
}

} // namespace tz

// Regular expressions of the text library: a pattern compiled once and tested against texts, with limits
// that keep a hostile pattern or text from running for long.
#pragma once

#include "platform/text/TextString.h"

#include <cstdint>

namespace tz {

/** Perl-compatible patterns over Unicode text. Every test runs under a step limit (kMatchLimit), a depth
    limit and a memory limit: a test that would exceed one ends with kMatchAborted and counts as no match.
    One test at a time per object. */
class IRegularExpression : public IUnknown {
public:
    static constexpr UID iid{0x2D232259, 0x8CB8, 0x4603, 0x89, 0x32, 0xF2, 0xA2, 0x22, 0x8A, 0x6B, 0x53};

    enum Options : std::int32_t { kIgnoreCase = 1 };
    enum MatchResult : std::int32_t { kNoMatch = 0, kMatch = 1, kMatchAborted = -1 };

    static constexpr std::uint32_t kMatchLimit = 100000;
    static constexpr std::int32_t kMaxPatternLength = 4096;

    /** Compiles pattern (replacing an earlier one); false when it is not a valid pattern, longer than
        kMaxPatternLength or not well-formed UTF-16, and then nothing is constructed. */
    virtual bool construct(const IString* pattern, std::int32_t options) = 0;
    virtual bool isConstructed() const = 0;
    /** Whether the pattern matches somewhere in text. */
    virtual bool isPartialMatch(const IString* text) = 0;
    /** Whether the pattern matches the whole text. */
    virtual bool isFullMatch(const IString* text) = 0;
    /** How the last test ended; kNoMatch before the first. A test without a constructed pattern is
        aborted. */
    virtual MatchResult getLastResult() const = 0;

protected:
    ~IRegularExpression() = default;
};

/** A new regular expression with nothing constructed yet (count 1). */
IRegularExpression* ZorvCreateRegularExpression();

} // namespace tz

/*
 * Pins the names under which the display formats are registered, their order and what they create.
 * The expected lists below are compared with both registries and with the lists that the library
 * itself reports, then each name is turned into a formatter. The later tests build one long string
 * from a sample of formatters and demand the same string under another process locale and from
 * several threads at once. Registration happens at start-up through the included
 * DisplayFormatsStarted.h, so the tests can read the registries without any set-up.
 */
#include "audio/displays/formats/MediaFormatters.h"
#include "audio/displays/formats/ValueFormats.h"
#include "audio/displays/formats/testing/DisplayFormatsStarted.h"
#include "audio/displays/formats/testing/MediaFormatterCases.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tz {
namespace {

// The order is part of the check. The first entry is looked up to find where the block starts, and
// the others must follow it without gaps.
const char* const mediaNames[] = {
    "Media.HexValue",
    "Media.SampleRate",
    "Media.Seconds",
    "Media.Milliseconds",
    "Media.Latency",
    "Media.BPM",
    "Media.BPMValue",
    "Media.BPMCompactValue",
    "Media.Tempo",
    "Media.TempoValue",
    "Media.BitDepth",
    "Media.Channels",
    "Media.Gain",
    "Media.GainDB",
    "Media.DB",
    "Media.LUFS",
    "Media.DBTolerance",
    "Media.Ratio",
    "Media.StereoPan",
    "Media.Angle",
    "Media.Degree",
    "Media.Number",
    "Media.MusicNote",
    "Media.MusicPad",
    "Media.MusicKey",
    "Media.MusicVelocity",
    "Media.MusicMidiVelocity",
    "Media.MusicLength",
    "Media.MidiValue",
    "Media.MidiVolume",
    "Media.MidiPan",
    "Media.MidiChannel",
    "Media.MidiStatus",
    "Media.MidiControllerName",
    "Media.MidiControllerNumber",
    "Media.ControllerClass",
    "Media.ControllerValue",
    "Media.PitchBendValue",
    "Media.PitchCents.Semitones",
    "Media.PitchCents",
    "Media.PitchSemitones",
};

// The same rule holds here, with freq as the start of the block in the ParamFormatRegistry.
const char* const valueFormatNames[] = {
    "freq",         "freq.0",       "freq.1",       "freq.auto",  "eqq",         "gain",          "gain.0",
    "gain.1",       "gain.0.value", "gain.1.value", "gain.value", "gain.db",     "gain.db.value", "db.inf",
    "db.inf.value", "time",         "ms",           "ms.fine",    "ms.0",        "ratio",         "pan",
    "pan.100",      "bpm",          "bpm.0",        "bpm.1",      "bpm.0.value", "bpm.1.value",   "count",
};

// Searches by exact, case-sensitive text and returns the first match, or -1 if the name is not
// there.
std::int32_t indexIn(const FormatterRegistry& registry, const char* name) {
    for (std::int32_t i = 0; i < registry.count(); ++i)
        if (std::strcmp(registry.getName(i), name) == 0) return i;
    return -1;
}

// An overload for the other registry, whose count goes by a different method name.
std::int32_t indexIn(const ParamFormatRegistry& registry, const char* name) {
    for (std::int32_t i = 0; i < registry.countFormats(); ++i)
        if (std::strcmp(registry.getName(i), name) == 0) return i;
    return -1;
}

TEST(MediaRegistry, MediaNamesAreRegisteredInTheirOrder) {
    const FormatterRegistry& registry = FormatterRegistry::instance();
    const std::int32_t first = indexIn(registry, mediaNames[0]);
    // Must stop the test: with -1 the loop below would ask the registry for a negative index.
    ASSERT_GE(first, 0);
    std::int32_t count = 0;
    const char* const* listed = getMediaFormatterNames(count);
    // Equal counts are required before the loop, because it indexes mediaNames up to the reported
    // count.
    ASSERT_EQ(count, static_cast<std::int32_t>(std::size(mediaNames)));
    for (std::int32_t i = 0; i < count; ++i) {
        // Positions are relative to the first name, so entries registered before or after the
        // block do no harm, but one in the middle does.
        EXPECT_STREQ(registry.getName(first + i), mediaNames[i]);
        EXPECT_STREQ(listed[i], mediaNames[i]);
    }
}

TEST(MediaRegistry, ValueFormatNamesAreRegisteredInTheirOrder) {
    ParamFormatRegistry& registry = ParamFormatRegistry::instance();
    const std::int32_t first = indexIn(registry, valueFormatNames[0]);
    ASSERT_GE(first, 0);
    std::int32_t count = 0;
    const char* const* listed = getValueFormatNames(count);
    ASSERT_EQ(count, static_cast<std::int32_t>(std::size(valueFormatNames)));
    for (std::int32_t i = 0; i < count; ++i) {
        EXPECT_STREQ(registry.getName(first + i), valueFormatNames[i]);
        EXPECT_STREQ(listed[i], valueFormatNames[i]);
        // Looks the format up by name as well, to show that the object found under a name also
        // reports that name.
        const CStringFormatter* format = registry.getFormat(valueFormatNames[i]);
        ASSERT_NE(format, nullptr);
        EXPECT_STREQ(format->getName(), valueFormatNames[i]);
    }
}

TEST(MediaRegistry, EveryNameMakesAFormatterThatAnswersIt) {
    // These four must report a normalized value and every other name in the two lists must not, so
    // a new normalized format has to be added here too.
    const std::set<std::string> normalized = {"Media.MusicMidiVelocity", "Media.MidiValue",
                                              "Media.ControllerValue", "Media.PitchBendValue"};
    // Both lists go through makeFormatter, which shows that the value formats can also be created
    // through the FormatterRegistry.
    std::vector<const char*> names(std::begin(mediaNames), std::end(mediaNames));
    names.insert(names.end(), std::begin(valueFormatNames), std::end(valueFormatNames));
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ObjectRef<IFormatter> formatter = test::makeFormatter(name);
        ASSERT_TRUE(formatter);
        EXPECT_STREQ(formatter->getName(), name);
        EXPECT_EQ(formatter->isNormalized(), normalized.count(name) == 1);
        // The first formatter is still held here. Had it been released, the second could land at
        // the same address and the comparison would say nothing.
        ObjectRef<IFormatter> second = test::makeFormatter(name);
        EXPECT_NE(second.get(), formatter.get()) << "one new object per request";
    }
}

// One set spans both registries, so a name found in each of them fails as well as one listed twice
// in the same registry.
TEST(MediaRegistry, NoNameIsRegisteredTwiceAcrossTheRegistries) {
    std::set<std::string> seen;
    const FormatterRegistry& formatters = FormatterRegistry::instance();
    for (std::int32_t i = 0; i < formatters.count(); ++i)
        EXPECT_TRUE(seen.insert(formatters.getName(i)).second) << formatters.getName(i);
    ParamFormatRegistry& formats = ParamFormatRegistry::instance();
    for (std::int32_t i = 0; i < formats.countFormats(); ++i)
        EXPECT_TRUE(seen.insert(formats.getName(i)).second) << formats.getName(i);
}

TEST(MediaRegistry, ComponentModelUnitsResolve) {
    struct Case {
        const char* unit;
        bool resolves;
    };
    // Lookup is exact: Media.gain fails on its lower-case g, and bpm.value fails although bpm,
    // bpm.0.value and bpm.1.value exist. The name percent resolves without being in either list
    // above.
    const Case cases[] = {
        {"gain.db.value", true}, {"pan.100", true},    {"gain.0", true},      {"gain.db", true}, {"ms", true},
        {"percent", true},       {"bpm.value", false}, {"Media.gain", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        EXPECT_EQ(static_cast<bool>(test::makeFormatter(c.unit)), c.resolves);
    }
}

/** The texts a handful of formatters print and scan, as one string. */
std::string sampleTexts() {
    struct Sample {
        const char* name;
        double value;
        const char* typed;
    };
    // Some typed numbers use a comma and some a point, so a parser or printer that followed the
    // locale would change at least part of the result.
    const Sample samples[] = {
        {"gain.db.value", 0.5, "-6,5"},
        {"freq", 1234.5, "2,5k"},
        {"bpm", 98.7654, "98.5"},
        {"Media.GainDB", 2.0, "-6.5"},
        {"Media.Seconds", 2.5, "2.5"},
        {"Media.SampleRate", 44100, "44.1k"},
        {"Media.BPM", 120.125, "98.5"},
        {"Media.Angle", 1.0, "57.3"},
        {"Media.PitchCents", 5.25, "5.25"},
        // The kinds with translated words.
        {"Media.LUFS", -23, "-23"},
        {"Media.Channels", 2, "stereo"},
        {"Media.MidiChannel", -1, "off"},
        {"Media.MusicPad", 0, "Pad 3"},
        {"Media.MidiVolume", 128, "1"},
    };
    std::string all;
    for (const Sample& sample : samples) {
        ObjectRef<IFormatter> formatter = test::makeFormatter(sample.name);
        // Two runs that both stop here would compare equal. The callers therefore also look for a
        // piece of text that a complete result contains.
        if (!formatter) return "missing " + std::string(sample.name);
        String text;
        formatter->print(text, Variant(sample.value));
        Variant value;
        // The result is not checked, as Media.MidiVolume cannot scan; its line then shows the
        // number of the untouched Variant.
        formatter->scan(value, String(sample.typed));
        // The test's own number text must not follow the locale either.
        char number[64];
        // to_chars writes no terminating zero, so the string is built from the start and the
        // returned end. The shortest form of a double fits easily in 64 characters.
        const auto end = std::to_chars(number, number + sizeof(number), value.asDouble()).ptr;
        all += text.toUTF8() + "|" + std::string(number, end) + "\n";
    }
    return all;
}

TEST(MediaRegistry, TextsDoNotDependOnTheProcessLocale) {
    const std::string plain = sampleTexts();
    // The -6.0 comes from the gain of 0.5 in the first sample and shows that the formatters really
    // ran.
    EXPECT_NE(plain.find("-6.0"), std::string::npos);
    // A null name only asks for the current locale. The answer is copied because later setlocale
    // calls may overwrite the returned text.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const char* comma = nullptr;
    // Systems spell locale names differently, so the first one installed is used. A failed
    // setlocale changes nothing, which is why the skip below needs no restore.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"}) {
        if (std::setlocale(LC_ALL, name)) {
            comma = name;
            break;
        }
    }
    if (!comma) GTEST_SKIP() << "no comma-decimal locale installed";
    const std::string localized = sampleTexts();
    // The locale belongs to the whole process, so it is put back before the comparison and before
    // any other test.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(localized, plain) << "under " << comma;
}

TEST(MediaRegistry, ThreadsGetTheSameTexts) {
    // The threads start first, so they also share the first use of the translated words.
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    // The results vector has its full size before the first thread starts and never grows, so the
    // captured reference and its elements stay put.
    for (std::size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&results, t] {
            std::string last;
            // Repeats the work so that the threads are likely to overlap. Only the last round is
            // kept.
            for (int round = 0; round < 20; ++round)
                last = sampleTexts();
            // Each thread writes its own element and no other, so no lock is needed.
            results[t] = last;
        });
    // All threads must have ended before their results are read.
    for (std::thread& thread : threads)
        thread.join();
    const std::string expected = sampleTexts();
    // Comes from the Media.Channels sample with value 2, whose printed text is followed by the
    // separator. Without it, equal error texts from every run would pass.
    EXPECT_NE(expected.find("Stereo|"), std::string::npos);
    for (const std::string& result : results)
        EXPECT_EQ(result, expected);
}

} // namespace
} // namespace tz

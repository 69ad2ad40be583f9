/*
 * Checks a pitch axis model: how it maps 128 pitches to rows and pixels, tracks pressed, hovered
 * and selected keys, names pitches and draws lanes, plus the formatter it creates. Two recording
 * helpers turn outgoing notes and signals into text lines, and the tests compare whole lists, so a
 * missing, extra or reordered line fails. Many tests run a table of cases through one loop; some
 * build a fresh model per case, while the selection test carries one model through all its steps.
 * Pixel expectations hold only after the zoom is set, which counts keys per pixel.
 */
#include "music/views/pitch/PitchScale.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "music/model/maps/MusicalScale.h"
#include "music/model/pitch/PitchInfoList.h"
#include "music/views/pitch/NoteInput.h"
#include "platform/gui/graphics/testing/RecordingPort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tz {
namespace {

// Stands in for the note receiver and writes one text line per call, so a press and its release
// can be compared as an ordered list.
class RecordingNoteInput : public Implements<Object, INoteInput> {
public:
    void noteOn(std::int32_t pitch, std::int32_t source, float velocity) override {
        // The velocity is cut to four characters, since std::to_string prints six decimals: 0.8f
        // gives "0.800000" and is logged as "0.80".
        log.push_back("on " + std::to_string(pitch) + " " + std::to_string(source) + " " +
                      std::to_string(velocity).substr(0, 4));
    }
    void noteOff(std::int32_t pitch, std::int32_t source) override {
        log.push_back("off " + std::to_string(pitch) + " " + std::to_string(source));
    }
    const std::uint8_t* getKeyStates() const override { return states; }
    float getDefaultVelocity() const override { return 0.8f; }
    std::vector<std::string> log;
    // Stays all zero: noteOn and noteOff do not write to it, so key states seen in these tests
    // come from the model and not from here.
    std::uint8_t states[128] = {};
};

/** Each signal as "id" or "id arg". */
class SignalLog : public Object {
public:
    // Appends the arguments in order after the id, each with a leading space, so a signal without
    // arguments is logged as the bare id.
    void notify(ISubject*, IMessage& message) override {
        std::string line = message.getID().str();
        for (std::int32_t i = 0; i < message.getArgCount(); ++i)
            line += " " + test::valueText(message.getArg(i));
        lines.push_back(line);
    }
    // Hands over the lines and leaves the log empty, so each expectation covers just the signals
    // sent since the previous call. It also serves to throw away signals caused by setup.
    std::vector<std::string> take() { return std::exchange(lines, {}); }
    std::vector<std::string> lines;
};

// Ties a model to a log for the length of a test. The log is attached after the model is built, so
// nothing sent during construction could appear in it.
struct ObservedScale {
    explicit ObservedScale(std::int32_t orientation = 1, INoteInput* input = nullptr)
        : scale(makeRef<PitchScale>(orientation, input)), log(makeRef<SignalLog>()) {
        addObserver(scale->asUnknown(), log.get());
    }
    // Runs before the two references are released, so both objects are still alive when the
    // observer is detached.
    ~ObservedScale() { removeObserver(scale->asUnknown(), log.get()); }
    ObjectRef<PitchScale> scale;
    ObjectRef<SignalLog> log;
};

ObjectRef<MusicalScale> cMajor(bool snap, bool show) {
    auto scale = makeRef<MusicalScale>();
    // Bit n stands for semitone n above the root: 0xAB5 is binary 1010 1011 0101, which sets 0, 2,
    // 4, 5, 7, 9 and 11, the white keys from C.
    scale->setSemitones(0xAB5);
    scale->setSnapToScale(snap);
    scale->setShowScale(show);
    return scale;
}

TEST(PitchScale, ConstructionTakesTheOrientationAndReversesOnlyVertically) {
    auto vertical = makeRef<PitchScale>();
    EXPECT_TRUE(vertical->isReversed());
    EXPECT_EQ(vertical->countValues(), 128);
    EXPECT_EQ(vertical->getNoteTag(), 1);
    EXPECT_EQ(vertical->getSelectedKey(), -1);
    EXPECT_EQ(vertical->getHilitePitch(), -1);
    auto horizontal = makeRef<PitchScale>(1);
    EXPECT_FALSE(horizontal->isReversed());

    // The object created by class name arrives with a reference that adoptRef takes over. It has
    // to match a default-built model, hence reversed.
    ObjectRef<Object> made = adoptRef(ClassList::instance().createObject("PitchScale"));
    ASSERT_NE(unknown_cast<PitchScale>(made->asUnknown()), nullptr);
    EXPECT_TRUE(unknown_cast<PitchScale>(made->asUnknown())->isReversed());

    ObjectRef<PitchRowMapping> rows;
    // queryInterface returns a counted reference, so adopt takes it over without adding another.
    // The row lookup through this interface must agree with the model itself.
    rows.adopt(queryInterface<PitchRowMapping>(horizontal->asUnknown()));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->pitchToRow(5), 5);
}

// Rows number the visible pitches from the lowest up. A hidden pitch reports the row of the
// nearest visible one below it: with 61 hidden, 61 gives row 60 and 62 moves down to row 61. The
// way back skips it, so row 61 is pitch 62 and row 127 no longer exists.
TEST(PitchScale, RowsSkipHiddenPitches) {
    struct Case {
        std::vector<std::int32_t> hidden;
        std::int32_t visible;
        std::vector<std::pair<std::int32_t, std::int32_t>> pitchToRow;
        std::vector<std::pair<std::int32_t, std::int32_t>> rowToPitch;
    };
    const Case cases[] = {
        {{}, 128, {{0, 0}, {127, 127}, {-1, -1}, {128, -1}}, {{0, 0}, {127, 127}, {128, -1}, {-1, -1}}},
        {{61}, 127, {{60, 60}, {61, 60}, {62, 61}, {127, 126}}, {{60, 60}, {61, 62}, {126, 127}, {127, -1}}},
        // A hidden lowest pitch has no row to fall back on.
        {{0, 1}, 126, {{0, -1}, {1, -1}, {2, 0}}, {{0, 2}, {125, 127}, {126, -1}}},
    };
    for (const Case& c : cases) {
        auto scale = makeRef<PitchScale>(1);
        for (std::int32_t pitch : c.hidden)
            scale->setKeyHidden(pitch, true);
        EXPECT_EQ(scale->countVisibleKeys(), c.visible);
        for (auto [pitch, row] : c.pitchToRow)
            EXPECT_EQ(scale->pitchToRow(pitch), row) << "pitch " << pitch;
        for (auto [row, pitch] : c.rowToPitch)
            EXPECT_EQ(scale->rowToPitch(row), pitch) << "row " << row;
    }
}

// The two directions treat the ends differently. pitchToPixel clamps: -5 lands on pitch 0, and 130
// lands one row past 127, which is 3840 horizontally and -30 vertically. pixelToPitch answers -1
// outside the rows. A key owns its first pixel but not the next key's, so 1829 is still 60 and
// 1830 is 61. Vertically pitch 60 starts at (127 - 60) * 30 = 2010.
TEST(PitchScale, PixelsBothWaysOnBothAxes) {
    // 30 pixels per key, offset 0: horizontal rows cover 0..3840 from the left, vertical ones from the top
    // with pitch 127 first.
    struct Case {
        std::int32_t orientation;
        std::vector<std::pair<std::int32_t, std::int32_t>> toPixel;
        std::vector<std::pair<std::int32_t, std::int32_t>> toPitch;
    };
    const Case cases[] = {
        {1,
         {{60, 1800}, {61, 1830}, {130, 3840}, {-5, 0}, {0, 0}, {127, 3810}},
         {{1800, 60}, {1829, 60}, {1830, 61}, {-1, -1}, {0, 0}, {3839, 127}, {3840, -1}}},
        {0,
         {{127, 0}, {60, 2010}, {0, 3810}, {130, -30}, {-5, 3810}},
         {{0, 127}, {29, 127}, {30, 126}, {2010, 60}, {2039, 60}, {3839, 0}, {-1, -1}, {3840, -1}}},
    };
    for (const Case& c : cases) {
        auto scale = makeRef<PitchScale>(c.orientation);
        scale->setViewSize(1000);
        scale->setZoom(1.0 / 30.0);
        // The expected pixels are absolute, so a scrolled start would make every case below
        // meaningless; the assertion stops the test there.
        ASSERT_EQ(scale->getOffset(), 0);
        for (auto [pitch, pixel] : c.toPixel)
            EXPECT_EQ(scale->pitchToPixel(pitch), pixel)
                << "orientation " << c.orientation << " pitch " << pitch;
        for (auto [pixel, pitch] : c.toPitch)
            EXPECT_EQ(scale->pixelToPitch(pixel), pitch)
                << "orientation " << c.orientation << " pixel " << pixel;
    }
}

// The offset is added to the unscrolled position: 60 * 30 - 300 = 1500. The left edge of pitch 0
// moves to -300, so a negative pixel can be a valid key and -301 is the first one outside.
TEST(PitchScale, ScrolledRowsMoveWithTheOffset) {
    auto scale = makeRef<PitchScale>(1);
    scale->setViewSize(1280);
    scale->setZoom(1.0 / 30.0);
    scale->setOffset(-300);
    EXPECT_EQ(scale->pitchToPixel(60), 1500);
    EXPECT_EQ(scale->pixelToPitch(1500), 60);
    EXPECT_EQ(scale->pixelToPitch(-301), -1);
    EXPECT_EQ(scale->pixelToPitch(-300), 0);
}

// With pitch 0 hidden, neither 0 nor the lower -3 has a visible pitch to fall back on. The result
// is then a huge coordinate past the low end of the axis: downwards when vertical, to the left
// when horizontal. The sign therefore follows the orientation.
TEST(PitchScale, PitchWithoutARowIsFarOutside) {
    for (std::int32_t orientation : {0, 1}) {
        auto scale = makeRef<PitchScale>(orientation);
        scale->setKeyHidden(0, true);
        EXPECT_EQ(scale->pitchToPixel(0), orientation == 0 ? 16773120 : -16773120);
        EXPECT_EQ(scale->pitchToPixel(-3), orientation == 0 ? 16773120 : -16773120);
    }
}

TEST(PitchScale, ScalePitchSnapsOnlyWithTheSnapFlag) {
    auto scale = makeRef<PitchScale>(1);
    scale->setZoom(1.0 / 30.0);
    // Pixel 1835, five pixels into the lane of pitch 61, so the result does not depend on hitting
    // an edge.
    const std::int32_t blackKey = 61 * 30 + 5;
    EXPECT_EQ(scale->pixelToScalePitch(blackKey), 61);
    scale->setMusicalScale(cMajor(false, true).get());
    EXPECT_EQ(scale->pixelToScalePitch(blackKey), 61);
    // Snapping moves 61 down to 60 although the scale is not shown, while the shown scale above
    // left it alone. The temporary reference ends with this statement, so the model has to hold
    // the scale itself for the next line to work.
    scale->setMusicalScale(cMajor(true, false).get());
    EXPECT_EQ(scale->pixelToScalePitch(blackKey), 60);
    EXPECT_EQ(scale->pixelToScalePitch(-1), -1);
}

// Of six calls, two signal: the first press and the release. Repeating a state is silent, and
// pitches outside 0 to 127 are ignored on writing and read back as not pressed.
TEST(PitchScale, KeyStatesSignalOnlyWhenTheyChange) {
    ObservedScale observed;
    PitchScale& model = *observed.scale;
    model.setKeyState(64, true);
    model.setKeyState(64, true);
    model.setKeyState(64, false);
    model.setKeyState(128, true);
    model.setKeyState(200, true);
    model.setKeyState(-1, true);
    EXPECT_EQ(observed.log->take(), (std::vector<std::string>{"keyStateChanged 64", "keyStateChanged 64"}));
    EXPECT_FALSE(model.getKeyState(64));
    EXPECT_FALSE(model.getKeyState(128));
}

// Steps share one model, so each starts from the selection and hover the previous one left. A key
// that loses its selection is announced first with its own pitch; coming from no selection, that
// signal is absent. The argument of keySelectionChanged repeats the notify flag as 1 or 0, so a
// false flag does not silence the signal.
TEST(PitchScale, SelectionAndHoverAnnounceTheKeysTheyLeave) {
    struct Step {
        const char* what;
        std::int32_t mode;
        std::int32_t pitch;
        bool notify;
        bool changed;
        std::vector<std::string> signals;
    };
    const Step steps[] = {
        {"select", 0, 60, true, false, {}},
        {"select", 1, 60, true, true, {"keySelectionChanged 1"}},
        {"select", 1, 60, true, false, {}},
        {"select", 1, 62, false, true, {"pitchInfoChanged 60", "keySelectionChanged 0"}},
        // Mode 0 clears a selection made before.
        {"select", 0, 64, true, true, {"pitchInfoChanged 62", "keySelectionChanged 1"}},
        {"hover", 0, 40, false, false, {"pitchInfoChanged 40"}},
        {"hover", 0, 41, false, false, {"pitchInfoChanged 40", "pitchInfoChanged 41"}},
        {"hover", 0, 41, false, false, {}},
        {"hover", 0, -1, false, false, {"pitchInfoChanged 41"}},
        // Mode 2 selects every key turned on.
        {"press", 2, 70, false, false, {"keyStateChanged 70", "keySelectionChanged 0"}},
    };
    ObservedScale observed;
    PitchScale& model = *observed.scale;
    for (const Step& step : steps) {
        // Changing the mode does not drop the selection by itself: in the step that returns to
        // mode 0, setSelectedKey is the call that clears 62 and reports a change.
        model.setSelectionMode(step.mode);
        const std::string what = step.what;
        if (what == "select")
            EXPECT_EQ(model.setSelectedKey(step.pitch, step.notify), step.changed) << step.pitch;
        else if (what == "hover")
            model.setHilitePitch(step.pitch);
        else
            model.setKeyState(step.pitch, true);
        EXPECT_EQ(observed.log->take(), step.signals) << what << " " << step.pitch;
    }
    EXPECT_EQ(model.getSelectedKey(), 70);
}

// A press goes through three gates. A pitch off a snapping scale is dropped without a signal.
// Without a note input, or with a pitch outside 0 to 127, KeyPressed and KeyReleased are still
// sent, but no note sounds and no key state changes. Otherwise the state signal precedes the press
// or release signal.
TEST(PitchScale, PressesReachTheNoteInputOnlyInRangeAndOnScale) {
    struct Case {
        const char* name;
        bool withInput;
        ObjectRef<MusicalScale> musical;
        std::int32_t pitch;
        std::vector<std::string> notes;
        std::vector<std::string> signals;
    };
    Case cases[] = {
        {"plain",
         true,
         nullptr,
         64,
         {"on 64 1 0.80", "off 64 1"},
         {"keyStateChanged 64", "KeyPressed 64", "keyStateChanged 64", "KeyReleased 64"}},
        {"no input", false, nullptr, 64, {}, {"KeyPressed 64", "KeyReleased 64"}},
        {"snapping scale drops a black key", true, cMajor(true, false), 61, {}, {}},
        {"scale without snap",
         true,
         cMajor(false, true),
         61,
         {"on 61 1 0.80", "off 61 1"},
         {"keyStateChanged 61", "KeyPressed 61", "keyStateChanged 61", "KeyReleased 61"}},
        // The note packet masks the pitch to seven bits: 200 would sound as 72.
        {"past 127", true, nullptr, 200, {}, {"KeyPressed 200", "KeyReleased 200"}},
        {"negative", true, nullptr, -1, {}, {"KeyPressed -1", "KeyReleased -1"}},
    };
    for (Case& c : cases) {
        auto input = makeRef<RecordingNoteInput>();
        // The input is declared before the observed model and so outlives it. It exists even in
        // the case that passes null, which lets the empty note list be checked the same way.
        ObservedScale observed(1, c.withInput ? input.get() : nullptr);
        observed.scale->setMusicalScale(c.musical.get());
        // Drops the signal that setting the musical scale has just sent, leaving only those from
        // the press and release.
        observed.log->take();
        observed.scale->keyPressed(c.pitch);
        observed.scale->keyReleased(c.pitch);
        EXPECT_EQ(input->log, c.notes) << c.name;
        EXPECT_EQ(observed.log->take(), c.signals) << c.name;
    }
}

// The root counts fifths from C, so -1 is F and 2 is D. Minor keys lower it by three before the
// sign picks the spelling: root 2 becomes -1 and uses flats, root 3 becomes 0 and keeps sharps.
// The raised seventh of a minor key stays sharp regardless. Octaves start at -2, so 61 / 12 - 2
// gives 3.
TEST(PitchScale, NoteNamesFollowTheKey) {
    struct Case {
        std::int32_t root;
        std::int32_t kind;
        std::int32_t pitch;
        const char* name;
    };
    const Case cases[] = {
        {0, 0, 61, "C# 3"}, {-1, 1, 61, "Db 3"}, {2, 2, 61, "C# 3"},  // D minor's leading note stays sharp
        {2, 2, 70, "Bb 3"}, {2, 2, 63, "Eb 3"},  {3, 2, 70, "A# 3"},  // F♯ minor: root 3 - 3 is 0
        {1, 2, 66, "F# 3"}, {1, 2, 70, "Bb 3"},  {-3, 2, 61, "Db 3"}, // G minor's F♯, E♭ minor
        {1, 1, 70, "A# 3"}, {0, 0, 0, "C -2"},
    };
    for (const Case& c : cases) {
        auto scale = makeRef<PitchScale>(1);
        KeySignatureData key;
        key.root = c.root;
        // Kind 1 is the major pattern, kind 2 natural minor, and kind 0 leaves the intervals
        // empty.
        const std::vector<int> steps = c.kind == 1   ? std::vector<int>{0, 2, 4, 5, 7, 9, 11}
                                       : c.kind == 2 ? std::vector<int>{0, 2, 3, 5, 7, 8, 10}
                                                     : std::vector<int>{};
        for (int step : steps)
            key.intervals[step] = 1;
        scale->setKeySignature(key);
        // The kind is derived from the intervals set above. If the pattern were not recognised,
        // the names below would be judged against the wrong key.
        ASSERT_EQ(scale->getKeySignature().getScale(), c.kind);
        EXPECT_EQ(scale->getPitchName(c.pitch, PitchScale::kNoteName).toUTF8(), c.name)
            << "root " << c.root << " kind " << c.kind << " pitch " << c.pitch;
    }
}

// The sources are bits tried in a fixed order: 1 is the entry's name, 2 the degree in the musical
// scale, 4 the note name. The first that yields text wins.
TEST(PitchScale, PitchNameSourcesInOrder) {
    auto scale = makeRef<PitchScale>(1);
    auto list = makeRef<PitchInfoList>();
    PitchInfo kick;
    kick.pitch = 36;
    kick.name = String("Kick");
    list->addPitchInfo(kick);
    scale->setPitchInfo(list->asUnknown());
    scale->setMusicalScale(cMajor(false, true).get());
    struct Case {
        std::int32_t pitch;
        std::int32_t sources;
        const char* name;
    };
    // Pitch 36 has all three names. Pitch 43 has no entry, so 7 gives its degree and 5 skips on to
    // the note name. Pitch 44 is off the scale, so without bit 4 nothing is left and the name is
    // empty.
    const Case cases[] = {
        {36, 7, "Kick"}, {36, 6, "I"}, {36, 4, "C 1"}, {43, 7, "V"},    {43, 5, "G 1"},
        {44, 3, ""},     {44, 2, ""},  {36, 0, ""},    {36, 1, "Kick"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scale->getPitchName(c.pitch, c.sources).toUTF8(), c.name)
            << "pitch " << c.pitch << " sources " << c.sources;
}

TEST(PitchNameFormatter, PrintsAndScansByTheScalesNames) {
    auto scale = makeRef<PitchScale>(1);
    auto list = makeRef<PitchInfoList>();
    PitchInfo snare;
    snare.pitch = 38;
    snare.name = String("C 3"); // also a note name: the entry wins
    list->addPitchInfo(snare);
    scale->setPitchInfo(list->asUnknown());
    ObjectRef<IFormatter> formatter = adoptRef(scale->createFormatter());
    ASSERT_NE(formatter, nullptr);

    // Values are converted to an integer first: 61.9 is cut to 61, and text that is not a number
    // counts as pitch 0, printed as "C -2".
    const std::vector<std::pair<Variant, std::string>> printed = {
        {Variant(38), "C 3"}, {Variant(61.9), "C# 3"}, {Variant("x"), "C -2"}};
    for (const auto& [value, text] : printed) {
        String out;
        EXPECT_TRUE(formatter->print(out, value));
        EXPECT_EQ(out.toUTF8(), text);
    }
    // With a musical scale set, printing adds the degree in brackets after the note name. Pitch 44
    // is off the scale and gets no brackets.
    scale->setMusicalScale(cMajor(false, true).get());
    String out;
    formatter->print(out, Variant(43));
    EXPECT_EQ(out.toUTF8(), "G 1 (V)");
    formatter->print(out, Variant(44));
    EXPECT_EQ(out.toUTF8(), "G# 1");

    // Scanning tries entry names before note names, so "C 3" gives 38 and not 60. A note name may
    // omit the space, and a plain number is taken as the pitch.
    const std::vector<std::pair<const char*, std::int64_t>> scanned = {{"C 3", 38}, {"D3", 62}, {"64", 64}};
    for (const auto& [text, pitch] : scanned) {
        Variant value;
        ASSERT_TRUE(formatter->scan(value, String(text))) << text;
        EXPECT_TRUE(value.isInt());
        EXPECT_EQ(value.asInt64(), pitch) << text;
    }
    Variant value;
    EXPECT_FALSE(formatter->scan(value, String("nonsense")));
}

// The formatter does not keep its scale alive. Once the scale is gone, printing must clear the
// text it was given and scanning must fail, even for a valid note name.
TEST(PitchNameFormatter, OutlivesItsScale) {
    auto scale = makeRef<PitchScale>(1);
    ObjectRef<IFormatter> formatter = adoptRef(scale->createFormatter());
    scale.reset();
    String out("stale");
    formatter->print(out, Variant(60));
    EXPECT_EQ(out.toUTF8(), "");
    Variant value;
    EXPECT_FALSE(formatter->scan(value, String("C3")));
}

// A change in either source is passed on under the model's own signal, without a pitch argument.
// Setting the same list again is silent, and a list that has been replaced by null no longer gets
// through, which leaves five signals.
TEST(PitchScale, ObservedSourcesAreResignalled) {
    ObservedScale observed;
    auto list = makeRef<PitchInfoList>();
    observed.scale->setPitchInfo(list->asUnknown());
    observed.scale->setPitchInfo(list->asUnknown());
    Message changed{MutableCString(MessageID::kChanged)};
    list->signal(changed);
    auto musical = cMajor(false, false);
    observed.scale->setMusicalScale(musical.get());
    // The message id is arbitrary: whatever the musical scale signals is passed on as
    // musicalScaleChanged.
    Message other{MutableCString("anything")};
    musical->signal(other);
    observed.scale->setPitchInfo(nullptr);
    list->signal(changed);
    EXPECT_EQ(observed.log->take(),
              (std::vector<std::string>{"pitchInfoChanged", "pitchInfoChanged", "musicalScaleChanged",
                                        "musicalScaleChanged", "pitchInfoChanged"}));
}

TEST(PitchScale, DestroyedScaleSignalsNothingAndLeavesItsSources) {
    auto log = makeRef<SignalLog>();
    auto list = makeRef<PitchInfoList>();
    auto musical = cMajor(true, true);
    {
        auto scale = makeRef<PitchScale>(1);
        scale->setPitchInfo(list->asUnknown());
        scale->setMusicalScale(musical.get());
        // The log is deliberately never detached, because a model dying while observed is the case
        // under test.
        addObserver(scale->asUnknown(), log.get());
        log->take();
        // The clone observes the same two sources, so it has to detach from them as well when the
        // block ends.
        auto copy = ObjectRef<Object>(adoptRef(scale->clone()));
        // The observer is not told about an object on its way out.
    }
    EXPECT_EQ(log->take(), std::vector<std::string>{});
    // The sources no longer reach the destroyed scales (AddressSanitizer would catch a call).
    Message changed{MutableCString(MessageID::kChanged)};
    list->signal(changed);
    musical->signal(changed);
}

// Methods are found by the message's name and their arguments converted, so 60.7 is cut to 60 and
// gives 1800. An unknown name returns false.
TEST(PitchScale, ScriptMethods) {
    auto scale = makeRef<PitchScale>(1);
    scale->setZoom(1.0 / 30.0);
    // Needed for setSelectedKey further down, since mode 0 does not accept a selection.
    scale->setSelectionMode(1);
    struct Case {
        const char* method;
        Variant argument;
        std::int64_t result;
    };
    const Case cases[] = {{"pitchToPixel", Variant(60), 1800},
                          {"pitchToPixel", Variant(60.7), 1800},
                          {"pixelToPitch", Variant(1830), 61}};
    for (const Case& c : cases) {
        Message call{MutableCString(c.method), c.argument};
        Variant result;
        ASSERT_TRUE(scale->invokeMethod(result, call)) << c.method;
        EXPECT_EQ(result.asInt64(), c.result) << c.method;
    }
    Message select{MutableCString("setSelectedKey"), Variant(65)};
    Variant result;
    EXPECT_TRUE(scale->invokeMethod(result, select));
    EXPECT_EQ(scale->getSelectedKey(), 65);
    Message other{MutableCString("zoomIn")};
    EXPECT_FALSE(scale->invokeMethod(result, other));
}

// State is copied, while the musical scale and the note input are shared: the clone must return
// the very same pointers.
TEST(PitchScale, CloneKeepsStateAndSharesSources) {
    auto input = makeRef<RecordingNoteInput>();
    auto scale = makeRef<PitchScale>(1, input.get());
    scale->setSelectionMode(1);
    scale->setSelectedKey(50, false);
    scale->setKeyHidden(3, true);
    // In mode 1 a pressed key does not take over the selection, so 50 is still selected when the
    // clone is made.
    scale->setKeyState(70, true);
    auto musical = cMajor(false, true);
    scale->setMusicalScale(musical.get());
    ObjectRef<Object> made = adoptRef(scale->clone());
    auto* copy = unknown_cast<PitchScale>(made->asUnknown());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getSelectedKey(), 50);
    EXPECT_TRUE(copy->isKeyHidden(3));
    EXPECT_TRUE(copy->getKeyState(70));
    EXPECT_EQ(copy->getMusicalScale(), musical.get());
    EXPECT_EQ(copy->getNoteInput(), input.get());
    // A default-built model is reversed, so this shows that the clone kept the horizontal
    // orientation.
    EXPECT_FALSE(copy->isReversed());
}

// Repeated calls must return the same object, so a pointer obtained earlier keeps referring to the
// parameter in use.
TEST(PitchScale, ScrollParameterIsMadeOnceWithItsTag) {
    auto model = makeRef<PitchScale>(1);
    IParameter* scroll = model->getScrollParam();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll, model->getScrollParam());
    EXPECT_EQ(scroll->getTag(), 0x5363726C);
    EXPECT_STREQ(scroll->getName().str(), "scaleScroll");
}

TEST(PitchScaleLanes, ShadesMarksAndLines) {
    // Horizontal, 10 pixels per row, the clip over pitches 60..63: lanes 600..610 .. 630..640.
    auto scale = makeRef<PitchScale>(1);
    scale->setZoom(0.1);
    const Rect clip(600, 0, 640, 20);
    const std::uint32_t shade = 0xFF202020, line = 0xFF808080, rootLine = 0xFF0000FF, mark = 0xFF00FF00;

    // Without a scale and without a mark: no shading, a line1 line after every lane.
    auto port = makeRef<test::RecordingPort>();
    scale->drawLanes(*port, clip, shade, line, rootLine, 0);
    EXPECT_TRUE(port->callsOf({"fillRect"}).empty());
    auto lines = port->callsOf({"drawLine"});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rect, RectF(610, 0, 610, 20));
    EXPECT_EQ(lines[0].color, Color(0x7C, 0x7C, 0x7C)); // 128 - 3.825, truncated

    // A key switch at 61 is marked at alpha 0x33, inset by 1; every lane is shaded without a scale.
    auto list = makeRef<PitchInfoList>();
    PitchInfo keySwitch;
    keySwitch.pitch = 61;
    keySwitch.flags = PitchInfo::kKeySwitch;
    list->addPitchInfo(keySwitch);
    scale->setPitchInfo(list->asUnknown());
    // The port keeps adding to its record, so each pass draws into a new one and the counts belong
    // to a single drawLanes call.
    port = makeRef<test::RecordingPort>();
    scale->drawLanes(*port, clip, shade, line, rootLine, mark);
    auto fills = port->callsOf({"fillRect"});
    // Four lane shades and one mark. The mark is drawn straight after the shade of its own lane,
    // so for 61 it comes third, behind the shades of 60 and 61.
    ASSERT_EQ(fills.size(), 5u);
    EXPECT_EQ(fills[2].rect, RectF(611, 1, 619, 19));
    EXPECT_EQ(fills[2].color, Color(0, 0xFF, 0, 0x33));

    // C major shown: only the roots are shaded, every line is line2 (128 - 3.825 = 124, - 7.65 = 116).
    scale->setPitchInfo(nullptr);
    scale->setMusicalScale(cMajor(false, true).get());
    port = makeRef<test::RecordingPort>();
    scale->drawLanes(*port, clip, shade, line, rootLine, 0);
    fills = port->callsOf({"fillRect"});
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].rect, RectF(600, 0, 610, 20));
    lines = port->callsOf({"drawLine"});
    ASSERT_EQ(lines.size(), 4u);
    // The second line colour is derived from the first after truncation: 124 - 7.65 is cut to 116,
    // or 0x74. Starting again from 128 would give 120.
    EXPECT_EQ(lines[1].color, Color(0x74, 0x74, 0x74));

    // C major neither shown nor snapping: white keys shaded; a root line at C, and a line only where a
    // lane's shade equals the row's below (F after E), none where the shade changes.
    scale->setMusicalScale(cMajor(false, false).get());
    port = makeRef<test::RecordingPort>();
    // Two more rows than before, up to pitch 65, so that the clip includes E and F, the
    // neighbouring white keys.
    scale->drawLanes(*port, Rect(600, 0, 660, 20), shade, line, rootLine, 0);
    lines = port->callsOf({"drawLine"});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].color, Color::fromWord(rootLine));
    EXPECT_EQ(lines[1].rect, RectF(660, 0, 660, 20));
}

// Peers find it by this identifier.
TEST(DesignIdentifiers, INoteInputIsTheAgreedOne) {
    String text;
    INoteInput::iid.toString(text);
    // The comparison covers the text form too: braces, hyphens and upper-case digits.
    EXPECT_EQ(text.toUTF8(), "{BDF2AE75-F5D0-4E1D-A0A4-7FBCFD83AA4C}");
}

} // namespace
} // namespace tz

/*
 * Tests the GUI services through their public faces, against the recording headless set-up that
 * the ServicesTest fixture provides. One table creates each service class by identifier and pins
 * the identifiers as text. The tests after it drive the clipboard, help, desktop, configuration,
 * DPI and graphics services and compare return values with what the headless UI or back end
 * recorded. The services are reached through global accessors, so the steps within a test build on
 * each other and their order matters. The last part is compiled only with thread checks on and
 * expects the process to die when an accessor is called from another thread.
 */
#include "platform/base/Stream.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/services/Alerts.h"
#include "platform/gui/services/Clipboard.h"
#include "platform/gui/services/ColorSchemes.h"
#include "platform/gui/services/Desktop.h"
#include "platform/gui/services/Dialogs.h"
#include "platform/gui/services/FrameworkConfiguration.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/services/Help.h"
#include "platform/gui/services/testing/ServiceTesting.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace tz {
namespace {

using test::ServicesTest;

// ---- Identifiers and classes ------------------------------------------------------------------------

struct ClassCase {
    const char* what;
    UID classID;
    UID face;
    // The identifiers are spelled out here, independent of the constants, so that an accidental
    // change to a constant fails the test. Anything that stores or exchanges an identifier depends
    // on it staying the same.
    const char* classText;
    const char* faceText;
};

class ServiceClassTest : public ServicesTest, public ::testing::WithParamInterface<ClassCase> {};

// The extra byte in the buffer holds the terminating zero, which the conversion to std::string
// needs to find the end of the text.
std::string textOf(const UID& uid) {
    char buffer[UID::kTextLength + 1];
    uid.format(buffer, sizeof(buffer));
    return buffer;
}

TEST_P(ServiceClassTest, MadeByClassIdentifier) {
    const ClassCase& c = GetParam();
    EXPECT_EQ(textOf(c.classID), c.classText);
    EXPECT_EQ(textOf(c.face), c.faceText);
    void* out = nullptr;
    // Both checks are ASSERT and not EXPECT because the release below would otherwise go through a
    // null pointer.
    ASSERT_EQ(ZorvGetPlugInManager().createInstance(c.classID, c.face, &out), kResultOk);
    ASSERT_NE(out, nullptr);
    // The instance arrives as an untyped pointer with a reference that belongs to the caller. The
    // cast relies on the IUnknown part lying at the very address that was handed out for the face.
    static_cast<IUnknown*>(out)->release();
}

INSTANTIATE_TEST_SUITE_P(
    Classes, ServiceClassTest,
    ::testing::Values(
        ClassCase{"alert box", kAlertBoxClass, IAlertBox::iid, "{9BF3ECB5-5BB2-4EB4-AAAC-29AFF46645A5}",
                  "{FC819A81-771F-40BB-B889-8DDFD6B56358}"},
        ClassCase{"dialog builder", kDialogBuilderClass, IDialogBuilder::iid,
                  "{352F4422-89BC-437C-9977-82F9FCB06305}", "{63732896-F562-4ACC-A083-D6140E45BE17}"},
        ClassCase{"options dialog", kUserOptionDialogClass, IUserOptionDialog::iid,
                  "{06E0C7B4-073E-4187-A530-A0DF8DF60526}", "{FBD80A3A-979D-491D-A1EC-0692E9D16D6B}"},
        ClassCase{"help information", kHelpInformationClass, IHelpInformation::iid,
                  "{5196ABAE-BCF5-403F-A19A-DBBCC8F9E6B2}", "{4652FD17-9482-4A8E-B746-D00951C0FF01}"},
        ClassCase{"DPI awareness", kDpiAwarenessClass, IDpiAwareness::iid,
                  "{E1655BDB-007B-48DD-939B-707BA868E696}", "{1CFC3769-2C73-4E10-A650-101DF9B8EC79}"},
        ClassCase{"graphics engine", kGraphicsEngineClass, IGraphicsEngine::iid,
                  "{6266D1A9-AAF9-48F6-976B-42F8D0C41E94}", "{F8B79037-3FBB-4B78-B3DC-23FBB32A6DE5}"},
        ClassCase{"colour schemes", kColorSchemesClass, IColorSchemes::iid,
                  "{E7E2611A-DD45-4FE1-AF76-6F780028801E}", "{6CB3EFEF-0C27-492B-A7C4-3D8B54658C36}"},
        ClassCase{"file selector", kFileSelectorClass, IFileSelector::iid,
                  "{0992A722-D060-4E9B-A3F4-A29B40521EAE}", "{A71787F4-AE22-40C4-8B9F-E8F76845909E}"}),
    test::CaseName());

// These identifiers belong to no class in the table above, so only their text is compared and
// nothing is created.
TEST(ServiceFaces, IdentifiersOfTheFacesTheFrameworkImplements) {
    EXPECT_EQ(textOf(IUserOption::iid), "{F5C54669-B7BD-43BA-B3C7-2ECE5B2595F9}");
    EXPECT_EQ(textOf(IUserOptionList::iid), "{A3FD6C2C-00C1-4F46-8AFF-F6CEAD7287D1}");
    EXPECT_EQ(textOf(IHelpManager::iid), "{583282B5-6949-445E-9101-3C44577EC003}");
    EXPECT_EQ(textOf(kClipboardTextFormat), "{8C89995D-5CD0-47F9-AA63-7471F3D7E3C3}");
}

// ---- Clipboard -------------------------------------------------------------------------------------------

/** Converts any object into UTF-16LE "A\nB" when asked for text. */
class TextConverter : public Counted<IClipboardConverter> {
public:
    // A converter made with false refuses everything, which lets a test check that the clipboard
    // passes over it and asks the next one.
    explicit TextConverter(bool willing) : willing(willing) {}
    bool canConvert(IUnknown* data, const UID& format) override {
        return willing && data && format == kClipboardTextFormat;
    }
    // The size is given because the text contains zero bytes: 41 00, 0A 00 and 42 00 are three
    // 16-bit units, low byte first, six bytes in all. The terminating zero of the literal is not
    // part of the content.
    IUnknown* convert(IUnknown*, const UID&) override {
        return static_cast<IStream*>(new Bytes("A\0\n\0B\0", 6));
    }

private:
    class Bytes : public Counted<IStream> {
    public:
        // Built from pointer and length, since construction from the pointer alone would stop at
        // the first zero byte and keep just "A".
        Bytes(const char* data, std::int32_t size) : content(data, static_cast<std::size_t>(size)) {}
        std::int32_t read(void* destination, std::int32_t count) override {
            // Reads no further than the content goes. With 4 of the 6 bytes consumed, a request
            // for 4 returns 2, and the next one returns 0, which tells the reader that the stream
            // has ended.
            const std::int32_t n =
                std::min<std::int32_t>(count, static_cast<std::int32_t>(content.size() - at));
            std::memcpy(destination, content.data() + at, static_cast<std::size_t>(n));
            at += static_cast<std::size_t>(n);
            return n;
        }
        // The content is fixed, so a write reports failure.
        std::int32_t write(const void*, std::int32_t) override { return -1; }
        std::int64_t tell() override { return static_cast<std::int64_t>(at); }
        bool isSeekable() const override { return true; }
        std::int64_t seek(std::int64_t offset, std::int32_t) override {
            at = static_cast<std::size_t>(offset);
            return offset;
        }

    private:
        std::string content;
        std::size_t at = 0;
    };
    bool willing;
};

TEST_F(ServicesTest, ClipboardTextAndConverters) {
    IClipboard& clipboard = ZorvGetClipboard();
    EXPECT_TRUE(clipboard.isEmpty());
    EXPECT_EQ(clipboard.getText(), nullptr);

    clipboard.setText(text("plain").get());
    // getText returns a reference that the caller owns. adoptRef takes it over without adding
    // another, so the text is released at the end of the statement.
    EXPECT_EQ(ZorvUtf8Of(adoptRef(clipboard.getText()).get()), "plain");

    // The unwilling converter is registered first on purpose. If the clipboard asked just the
    // first one, the text below would be missing.
    auto unwilling = makeRef<TextConverter>(false);
    auto willing = makeRef<TextConverter>(true);
    EXPECT_TRUE(clipboard.registerConverter(unwilling.get()));
    EXPECT_TRUE(clipboard.registerConverter(willing.get()));
    // Registering the same converter twice is refused, so the single unregisterConverter call
    // below is enough to remove it.
    EXPECT_FALSE(clipboard.registerConverter(willing.get()));
    ObjectRef<IView> items = makeView();
    clipboard.setContent(items.get());
    EXPECT_EQ(clipboard.getContent(), items.get());
    EXPECT_EQ(ZorvUtf8Of(adoptRef(clipboard.getText()).get()), "A\nB") << "the first converter that can";

    EXPECT_TRUE(clipboard.unregisterConverter(willing.get()));
    EXPECT_FALSE(clipboard.unregisterConverter(willing.get()));
    // The content is still set and the unwilling converter is still registered, but nothing is
    // left that can turn the view into text.
    EXPECT_EQ(clipboard.getText(), nullptr);

    clipboard.flush();
    // A count of exactly 1 also shows that the setText and setContent calls above did not count as
    // flushes.
    EXPECT_EQ(clipboard.countFlushes(), 1);
    clipboard.empty();
    EXPECT_TRUE(clipboard.isEmpty());
}

// What other programs see of ours and what we see of theirs: the window system's clipboard holds UTF-8.
TEST_F(ServicesTest, ClipboardMeetsOtherProgramsInUtf8) {
    auto* system = dynamic_cast<HeadlessBackend*>(&ZorvGetGUI().getBackend());
    if (!system) GTEST_SKIP() << "needs the headless back end";
    IClipboard& clipboard = ZorvGetClipboard();

    // The clef is U+1D11E, which UTF-16 stores as the pair D834 DD1E. Converting each 16-bit unit
    // by itself would not give back the four UTF-8 bytes expected here.
    const char* notes = "\xE2\x99\xAA \xF0\x9D\x84\x9E"; // a note and a clef (outside the 16-bit range)
    clipboard.setText(text(notes).get());
    EXPECT_EQ(system->getClipboardText(), notes);

    auto willing = makeRef<TextConverter>(true);
    clipboard.registerConverter(willing.get());
    ObjectRef<IView> items = makeView();
    clipboard.setContent(items.get());
    EXPECT_EQ(system->getClipboardText(), "A\nB") << "list items leave as UTF-8, not UTF-16";
    EXPECT_EQ(clipboard.getContent(), items.get());

    struct Outside {
        const char* name;
        std::string put;
        const char* read; // null: nothing to paste
    };
    // In the second case FF can never begin a UTF-8 sequence, and C3 announces a second byte that
    // does not follow. Each becomes one replacement character, U+FFFD, whose bytes are EF BF BD.
    const Outside cases[] = {
        {"plain", "from elsewhere", "from elsewhere"},
        {"invalid sequences replaced", "a\xFF\xC3", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"emptied", "", nullptr},
    };
    for (const Outside& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew in each round, so that there is content of ours to lose. Without it, the check
        // for null below would pass from the second round on without testing anything.
        clipboard.setContent(items.get());
        ASSERT_TRUE(system->setClipboardText(c.put)); // another program takes the clipboard
        EXPECT_EQ(clipboard.getContent(), nullptr) << "ours is gone";
        ObjectRef<IString> read = adoptRef(clipboard.getText());
        if (c.read)
            EXPECT_EQ(ZorvUtf8Of(read.get()), c.read);
        else
            EXPECT_EQ(read, nullptr);
        // Emptiness has to agree with getText: a clipboard filled from outside is not empty
        // although getContent returns null.
        EXPECT_EQ(clipboard.isEmpty(), c.read == nullptr);
    }

    // Puts a text of ours in place first, so that the empty string read back from the window
    // system is the result of empty() and not a remainder of the last case.
    clipboard.setText(text("mine").get());
    clipboard.empty();
    EXPECT_EQ(system->getClipboardText(), "");
    // The clipboard is reached globally, so the converter is taken off it while this test still
    // holds its own reference.
    clipboard.unregisterConverter(willing.get());
}

// ---- Help -------------------------------------------------------------------------------------------------

TEST_F(ServicesTest, HelpShowsInformationOnlyInHelpMode) {
    IHelpManager& help = ZorvGetHelpManager();
    ObjectRef<IHelpInformation> info = make<IHelpInformation>(kHelpInformationClass);
    info->addEntry(IHelpInformation::kWheel, 0, text("Move").get());
    info->addEntry(IHelpInformation::kZoomWheel, 0, text("Zoom").get());
    EXPECT_EQ(info->countEntries(), 2);
    EXPECT_EQ(info->getCode(1), IHelpInformation::kZoomWheel);
    EXPECT_STREQ(info->getText(0), "Move");
    // Two entries have the indices 0 and 1, so 2 is the first index out of range. Text lookups out
    // of range give null and code lookups give 0.
    EXPECT_EQ(info->getText(2), nullptr);
    EXPECT_EQ(info->getCode(-1), 0);

    // Help mode is still off, so the information is dropped and not kept for later. It has to be
    // passed again once the mode is on.
    help.showInformation(info.get());
    EXPECT_EQ(help.getShownInformation(), nullptr) << "help is not shown";
    help.setHelpMode(true);
    help.showInformation(info.get());
    EXPECT_EQ(help.getShownInformation(), info.get());
    help.showInformation(nullptr);
    EXPECT_EQ(help.getShownInformation(), nullptr) << "nothing clears the display";

    EXPECT_TRUE(help.showTopic("Keyboard Shortcuts"));
    EXPECT_FALSE(help.showTopic(""));
    EXPECT_STREQ(help.getLastTopic(), "Keyboard Shortcuts");
    EXPECT_TRUE(help.showContextHelp());
    // The two accepted requests account for the two records. The refused empty topic adds none and
    // also leaves the last topic as it was.
    EXPECT_EQ(headless.getShown().size(), 2u);

    // Asked through its face, as views do.
    ObjectRef<IHelpManager> face = adoptRef(tz::queryInterface<IHelpManager>(&help));
    EXPECT_EQ(face.get(), &help);
}

// ---- Desktop
// --------------------------------------------------------------------------------------------------

TEST_F(ServicesTest, DesktopTakesNoCommandAndAllowsUnlessDenied) {
    IDesktop& desktop = ZorvGetDesktop();
    EXPECT_FALSE(desktop.offerCommand("File", "Quit", nullptr));
    // The command is recorded as category, slash and name even though the desktop refused it.
    EXPECT_EQ(headless.lastShown("desktop")->text, "File/Quit");
    EXPECT_TRUE(desktop.askPermission(IDesktop::kQuitOrRestart));
    // A permission counts as granted until it is set, so the check before this line passes without
    // any preparation.
    desktop.setPermission(IDesktop::kQuitOrRestart, false);
    EXPECT_FALSE(desktop.askPermission(IDesktop::kQuitOrRestart));
    EXPECT_EQ(desktop.getWindow(0), nullptr);
    ObjectRef<IView> window = makeWindow(Rect(0, 0, 200, 100));
    desktop.setMainWindow(window.get());
    EXPECT_EQ(desktop.getWindow(0), window.get());
    // The main window is found at index 0 only. Before one is set, index 0 gives null as well.
    EXPECT_EQ(desktop.getWindow(1), nullptr);
    EXPECT_GE(desktop.countScreens(), 1);
    // An index without a screen falls back to a scale of 1. Exact comparison is fine here, as 1.0f
    // has no rounding.
    EXPECT_EQ(desktop.getScreenScale(-1), 1.0f);
}

// ---- Framework configuration, DPI and graphics choices
// ---------------------------------------------------------

TEST_F(ServicesTest, FrameworkConfigurationKeepsNumbersAndTexts) {
    IFrameworkConfiguration& configuration = ZorvGetFrameworkConfiguration();
    VariantData value;
    EXPECT_FALSE(configuration.getValue(value, "GUI.Controls.Slider", "mode"));
    value.type = VariantData::kInt;
    value.intValue = 2;
    EXPECT_TRUE(configuration.setValue("GUI.Controls.Slider", "mode", value));
    VariantData read;
    ASSERT_TRUE(configuration.getValue(read, "GUI.Controls.Slider", "mode"));
    EXPECT_EQ(read.kind(), VariantData::kInt);
    EXPECT_EQ(read.intValue, 2);

    ObjectRef<IString> name = text("dark");
    VariantData textValue;
    textValue.type = VariantData::kString;
    textValue.string = name.get();
    EXPECT_TRUE(configuration.setValue("GUI", "look", textValue));
    ASSERT_TRUE(configuration.getValue(read, "GUI", "look"));
    // An owned text is a reference that whoever holds the variant must give back.
    EXPECT_TRUE(read.isOwned());
    EXPECT_EQ(ZorvUtf8Of(read.string), "dark");
    ASSERT_TRUE(configuration.getValue(read, "GUI", "look")) << "the owned text read before is released";
    // Passing the same variant to getValue again releases the text it held, but the text from the
    // last read has no later call to do that, so it is released by hand.
    read.string->release();

    VariantData object;
    object.type = VariantData::kObject;
    EXPECT_FALSE(configuration.setValue("GUI", "object", object));
    // The value is the integer stored successfully above, so the empty section name must be the
    // reason for the refusal.
    EXPECT_FALSE(configuration.setValue("", "key", value));
    EXPECT_TRUE(configuration.removeValue("GUI", "look"));
    EXPECT_FALSE(configuration.removeValue("GUI", "look"));
}

TEST_F(ServicesTest, DpiAndGraphicsChoicesWaitForTheNextStart) {
    ObjectRef<IDpiAwareness> dpi = make<IDpiAwareness>(kDpiAwarenessClass);
    EXPECT_TRUE(dpi->isDpiAwarenessEnabled());
    EXPECT_TRUE(dpi->isDpiAware());
    dpi->setDpiAwarenessEnabled(false);
    EXPECT_FALSE(dpi->isDpiAwarenessEnabled());
    // The stored choice and the state in force are separate: the setter changes the first and
    // leaves the second alone.
    EXPECT_TRUE(dpi->isDpiAware()) << "in force until the next start";
    VariantData stored;
    ASSERT_TRUE(ZorvGetFrameworkConfiguration().getValue(stored, IFrameworkConfiguration::kDisplaySection,
                                                         IFrameworkConfiguration::kDpiAwareKey));
    EXPECT_EQ(stored.intValue, 0);

    ObjectRef<IGraphicsEngine> engine = make<IGraphicsEngine>(kGraphicsEngineClass);
    EXPECT_FALSE(engine->isHardwareAccelerationSupported());
    EXPECT_FALSE(engine->isHardwareAccelerationEnabled());
    // The choice is on by default even though acceleration is neither supported nor enabled here,
    // so it must not be taken as a sign that acceleration is in use.
    EXPECT_TRUE(engine->isHardwareAccelerationChosen());
    engine->setHardwareAccelerationEnabled(false);
    EXPECT_FALSE(engine->isHardwareAccelerationChosen());
    ASSERT_TRUE(ZorvGetFrameworkConfiguration().getValue(stored, IFrameworkConfiguration::kGraphicsSection,
                                                         IFrameworkConfiguration::kAccelerationKey));
    EXPECT_EQ(stored.intValue, 0);
}

// ---- Thread rule ------------------------------------------------------------------------------------------

#if defined(TZ_THREAD_CHECKS) && TZ_THREAD_CHECKS
/** A service that belongs to the main thread. */
struct MainThreadEntry {
    // Also the name expected at the start of the abort message, so it has to match the text that
    // the thread check prints.
    const char* what;
    // A plain function pointer suffices because the lambdas in the table capture nothing.
    void (*call)();
};

// For colour schemes the named function is getScheme and not the accessor before it. The accessor
// has to pass off the main thread, or the message would carry another name.
const MainThreadEntry kMainThreadEntries[] = {
    {"ZorvGetAlertService", [] { (void)ZorvGetAlertService(); }},
    {"ZorvGetClipboard", [] { (void)ZorvGetClipboard(); }},
    {"ZorvGetDesktop", [] { (void)ZorvGetDesktop(); }},
    {"ZorvGetSystemShell", [] { (void)ZorvGetSystemShell(); }},
    {"ZorvGetFrameworkConfiguration", [] { (void)ZorvGetFrameworkConfiguration(); }},
    {"ZorvGetHelpManager", [] { (void)ZorvGetHelpManager(); }},
    {"ZorvGetHeadlessUI", [] { (void)ZorvGetHeadlessUI(); }},
    {"getScheme", [] { (void)ZorvGetColorSchemes().getScheme("main", true); }},
};

// GoogleTest runs suites whose names end in DeathTest before the others, when fewer threads are
// likely to exist.
class ServiceThreadDeathTest : public ::testing::TestWithParam<MainThreadEntry> {};

// The threadsafe style starts the test program afresh for the dying statement instead of
// continuing in a bare fork, which matters as the statement itself starts a thread. The join keeps
// the child waiting until the call aborts. Without it, destroying the running thread object would
// end the process too, possibly before the expected message appears.
TEST_P(ServiceThreadDeathTest, AbortsOffTheMainThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread(GetParam().call).join(),
                 std::string(GetParam().what) + " called off the main thread");
}

INSTANTIATE_TEST_SUITE_P(Services, ServiceThreadDeathTest, ::testing::ValuesIn(kMainThreadEntries),
                         test::CaseName());
#endif

} // namespace
} // namespace tz

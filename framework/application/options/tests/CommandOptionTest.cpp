/*
 * Drives the command scheme and command editor pages against the real command table, the settings,
 * a headless UI and files in a temporary folder. These services are shared by the whole process,
 * so the fixture empties them before and after each test. A test prepares settings, files or
 * queued UI replies first, then makes the page, acts through its parameters or command requests,
 * and reads the outcome from the table, the settings, the UI shown or the files written. The last
 * tests cover the HTML list of shortcuts, including the escaping of names.
 */
#include "framework/application/options/CommandOption.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/objects/text/StringList.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/archive/XmlArchive.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "foundation/storage/url/Url.h"
#include "foundation/storage/url/UrlWithTitle.h"
#include "foundation/testing/StorageTesting.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/Commands.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/commands/CommandTable.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/views/testing/RecordingViewController.h"
#include "platform/system/core/Resources.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/locale/LocaleManager.h"
#include "platform/system/packages/testing/Environment.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace tz {
namespace {

// Reads in binary mode, so the bytes come back without line end conversion. A file that cannot be
// opened gives an empty string, which the searches in the tests then report as text not found.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Counts matches that do not overlap, because each search resumes behind the previous match: "aa"
// is found once in "aaa". The part must not be empty, or the search would never move on.
std::int32_t countOf(const std::string& text, const std::string& part) {
    std::int32_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

/** A scheme page that can list schemes from files of the test. */
template <class Page>
class TestPage : public Page {
public:
    using Page::readSchemeList;
    // The base class depends on the template argument, so addScheme() is only found through
    // this->. The scheme is appended behind the default entry, which makes the first one added
    // index 1.
    void addFileScheme(const std::string& path, const char* title) {
        Url url;
        url.fromPosixPath(path.c_str());
        this->addScheme(url, String(title));
    }
};

/** The application is "Studio"; settings, command table and headless UI start empty; a temporary folder
    holds the files. */
class CommandPages : public ::testing::Test {
protected:
    void SetUp() override {
        // Checked before anything else: when it fails, the rest of the setup and the test body are
        // skipped.
        ASSERT_TRUE(home.home.isValid());
        ZorvResetSignalHandler();
        ZorvGetHeadlessUI().reset();
        ZorvGetCommandTable().reset();
        // Set before a test makes its page, since the default scheme entry and the heading of the
        // shortcut list take their text from this title.
        RootComponent::instance().setTitle(String("Studio"));
        XmlSettings::instance().getAttributes(String(CommandOption::kSettingsSection)).removeAll();
        // Registered after the reset, which would otherwise remove them. Command files in these
        // tests bind keys to File/Save, so that command has to exist.
        ZorvGetCommandTable().registerCommand({"File", "Save", "", "", "", "", UID(), 0});
        ZorvGetCommandTable().registerCommand({"File", "Open", "", "", "", "", UID(), 0});
    }
    void TearDown() override {
        XmlSettings::instance().getAttributes(String(CommandOption::kSettingsSection)).removeAll();
        RootComponent::instance().setTitle(String());
        ZorvGetCommandTable().reset();
        ZorvGetHeadlessUI().reset();
        ZorvResetSignalHandler();
    }
    /** A command file named name that binds File/Save to key. */
    std::string writeCommands(const char* file, const char* name, const char* key) {
        // The name and key go into the markup as they are, so they must not contain quotes, "&" or
        // "<". The returned path serves as a scheme's location or as the answer of a file
        // selector.
        const std::string path = files.at(file);
        files.write(
            file, std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Commands version=\"1\" name=\"") +
                      name + "\">\n<Command category=\"File\" name=\"Save\"><Key text=\"" + key +
                      "\"/></Command>\n</Commands>\n");
        return path;
    }

    // Both members exist before SetUp() and until after TearDown(), so the settings and files a
    // test uses stay reachable through its whole run.
    test::ConfigurationHome home{"OptionsTest"};
    test::TemporaryFolder files;
};

// Entry 0 stands for the default commands and bears the application's title, so a page has at
// least this one entry even with no list to read.
TEST_F(CommandPages, WithoutSchemeListTheDefaultCommandsAreTheOnlyScheme) {
    auto page = makeRef<CommandSchemeOption>();
    EXPECT_EQ(page->countSchemes(), 1);
    UrlWithTitle* first = page->getScheme(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getTitle(), String("Studio"));
    EXPECT_EQ(page->getName(), String("CommandSchemeOption"));
    EXPECT_STREQ(page->getFormName().str(), "Zorv/CommandSchemeOption");
    IParameter* language = page->getParams().findParameterByTag(CommandOption::kLanguageTag);
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->getValue().asString(), String("en"));
}

// Two entries are listed, but only the one whose file can be found is added behind the default
// entry, which makes a count of two.
TEST_F(CommandPages, SchemeListAddsOnlySchemesWhoseFilesExist) {
    StringDictionary schemes;
    schemes.set(String("menubar.xml"), String("Shipped"));
    schemes.set(String("missing.zcommands"), String("Missing"));
    const std::string list = files.at("commandschemes.xml");
    {
        // The inner block releases the stream before the page opens the same file for reading.
        ObjectRef<IStream> stream =
            adoptRef(ZorvGetFileSystem().openStream(list.c_str(), IFileSystem::kModeCreate));
        ASSERT_TRUE(stream);
        XmlArchive archive(*stream);
        ASSERT_TRUE(archive.saveInstance("StringDictionary", schemes));
    }
    auto page = makeRef<TestPage<CommandSchemeOption>>();
    page->readSchemeList(list.c_str());
    ASSERT_EQ(page->countSchemes(), 2);
    EXPECT_EQ(page->getScheme(1)->getTitle(), String("Shipped"));

    // A damaged list adds nothing.
    files.write("damaged.xml", "<Attributes><List");
    // The markup breaks off in the middle of a tag. The schemes read before must survive the
    // failed read, so the count stays at two.
    page->readSchemeList(files.at("damaged.xml").c_str());
    EXPECT_EQ(page->countSchemes(), 2);
}

TEST_F(CommandPages, LanguageFollowsTheInputLanguage) {
    auto page = makeRef<CommandSchemeOption>();
    IParameter* language = page->getParams().findParameterByTag(CommandOption::kLanguageTag);
    // Changing the language alone does not move the parameter. The page follows only once
    // "InputLanguageChanged" is signalled on the locales channel, hence the check for "en" in
    // between.
    ASSERT_TRUE(ZorvGetLocaleManager().setLanguage("de") == kResultOk);
    EXPECT_EQ(language->getValue().asString(), String("en"));
    Message changed(MutableCString("InputLanguageChanged"));
    NamedSubject(CommandOption::kLocalesChannel).signal(changed);
    EXPECT_EQ(language->getValue().asString(), String("de"));
    // The fixture does not reset the locale manager, so the test does it here to keep "de" from
    // reaching later tests.
    ZorvResetLocaleManager();
}

// A value in the settings that must leave the default commands in force.
struct StoredSchemeCase {
    std::string what;
    Variant stored;
};

std::ostream& operator<<(std::ostream& out, const StoredSchemeCase& c) { return out << c.what; }

class StoredScheme : public CommandPages, public ::testing::WithParamInterface<StoredSchemeCase> {};

// The setting is written before the page is made, because the page picks its scheme during
// construction. The empty scheme name in the table shows that no command file was loaded.
TEST_P(StoredScheme, LoadsNothingUnlessAnotherEntryIsNamed) {
    XmlSettings::instance()
        .getAttributes(String(CommandOption::kSettingsSection))
        .setAttribute(CommandOption::kSchemeAttribute, GetParam().stored);
    auto page = makeRef<CommandSchemeOption>();
    EXPECT_EQ(page->getCurrentScheme(), 0);
    EXPECT_STREQ(ZorvGetCommandTable().getCurrentSchemeName(), "");
}

// "Studio" names the default entry itself, so there is nothing to load. The number 1 is taken as
// the title "1", not as an index, and no scheme has that title.
INSTANTIATE_TEST_SUITE_P(Settings, StoredScheme,
                         ::testing::Values(StoredSchemeCase{"first entry", Variant("Studio")},
                                           StoredSchemeCase{"unknown title", Variant("Elsewhere")},
                                           StoredSchemeCase{"a number no scheme is titled", Variant(1)},
                                           StoredSchemeCase{"empty", Variant("")}),
                         test::CaseName());

TEST_F(CommandPages, AStoredSchemeTitleOfDigitsChoosesItsScheme) {
    // The settings file types a title of digits as a number; a user may well call a scheme "2".
    const std::string commands = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Commands version=\"1\">\n"
                                 "<Command category=\"File\" name=\"Save\"><Key text=\"Ctrl+S\"/></Command>\n"
                                 "</Commands>\n";
    // Each title reads as a number, and its exact text must still match. "007" is the strictest:
    // as the plain number 7 it would no longer equal the scheme's title.
    for (const char* title : {"2", "1.5", "-12", "007"}) {
        SCOPED_TRACE(title);
        StringDictionary schemes;
        schemes.set(String("mine.zcommands"), String(title));
        MemoryStream stream;
        ASSERT_TRUE(XmlArchive(stream).saveInstance("StringDictionary", schemes));
        const std::string list = test::bytesOf(stream);
        // The entries hold plain pointers into list and commands. Both strings still exist when
        // the resources are unregistered at the end of the round.
        const ResourceEntry entries[] = {
            {"commandschemes.xml", reinterpret_cast<const unsigned char*>(list.data()), list.size()},
            {"mine.zcommands", reinterpret_cast<const unsigned char*>(commands.data()), commands.size()}};
        ASSERT_EQ(ZorvRegisterResources(entries, 2), 2u);

        Attributes written;
        Attributes::setString(written, CommandOption::kSchemeAttribute, String(title));
        Attributes& section = XmlSettings::instance().getAttributes(String(CommandOption::kSettingsSection));
        // Drops the title of the previous round, so only the value read back below can choose the
        // scheme.
        section.removeAll();
        // Sending the attributes through XML gives the stored value the type that reading a
        // settings file produces. Setting the string directly would skip the case under test.
        ASSERT_TRUE(test::reloadThroughXml(written, section));
        auto page = makeRef<CommandSchemeOption>();
        // Index 1 is the listed scheme, behind the default entry.
        EXPECT_EQ(page->getCurrentScheme(), 1);

        ZorvUnregisterResource("commandschemes.xml");
        ZorvUnregisterResource("mine.zcommands");
    }
}

// Selecting a scheme only marks the page as needing apply; loading it into the table and storing
// its title wait for apply(). Choosing entry 0, which is already current, leaves nothing to apply.
TEST_F(CommandPages, ChoosingAndApplyingASchemeLoadsItAndRemembersIt) {
    const std::string path = writeCommands("classic.zcommands", "Classic", "Ctrl+S");
    auto page = makeRef<TestPage<CommandSchemeOption>>();
    page->addFileScheme(path, "Classic");
    IParameter* scheme = page->getSchemeParam();
    scheme->setValue(Variant(0), true);
    EXPECT_FALSE(page->needsApply());
    scheme->setValue(Variant(1), true);
    EXPECT_TRUE(page->needsApply());
    EXPECT_TRUE(page->apply());
    EXPECT_EQ(page->getCurrentScheme(), 1);
    EXPECT_FALSE(page->needsApply());
    EXPECT_STREQ(ZorvGetCommandTable().getCurrentSchemeName(), "Classic");
    EXPECT_EQ(ZorvGetCommandTable().getKeys("File", "Save").size(), 1u);
    String stored;
    ASSERT_TRUE(XmlSettings::instance()
                    .getAttributes(String(CommandOption::kSettingsSection))
                    .getString(CommandOption::kSchemeAttribute, stored));
    EXPECT_EQ(stored, String("Classic"));

    // Moves the selector without an update, so nothing is chosen by it. opened() must then bring
    // it back to the applied scheme, index 1.
    scheme->setValue(Variant(0), false);
    page->opened();
    EXPECT_EQ(scheme->getValue().asInt(), 1);
}

// In the editor a choice takes effect only after a question is accepted, and the selector must
// show the table's real scheme when it is declined.
TEST_F(CommandPages, EditorAsksBeforeRevertingAndResyncsWhenDeclined) {
    const std::string path = writeCommands("classic.zcommands", "Classic", "Ctrl+S");
    auto page = makeRef<TestPage<CommandEditorOption>>();
    page->addFileScheme(path, "Classic");
    page->opened();
    ASSERT_NE(page->getEditor(), nullptr);
    IParameter* scheme = page->getSchemeParam();

    // No reply: the harmless answer declines; the selector goes back to the table's scheme.
    scheme->setValue(Variant(1), true);
    const ShownUI* question = ZorvGetHeadlessUI().lastShown("question");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text, "Do you want to revert the keyboard mapping scheme to \"Classic\"?");
    EXPECT_EQ(scheme->getValue().asInt(), 0);

    // Choosing the shown entry again still asks.
    ZorvGetHeadlessUI().reset();
    // The reset clears the record of shown UI, so the question found afterwards can only come from
    // this second choice.
    scheme->setValue(Variant(0), true);
    EXPECT_NE(ZorvGetHeadlessUI().lastShown("question"), nullptr);

    // The reply has to be queued before the choice, because the question is asked and answered
    // within setValue().
    ZorvGetHeadlessUI().addReply({"question", "Classic", -1, 0, ""});
    scheme->setValue(Variant(1), true);
    EXPECT_EQ(scheme->getValue().asInt(), 1);
    // Pumped before needsApply() is asked, so that pending signals from the revert have been
    // delivered.
    ZorvGetSignalHandler().pump();
    EXPECT_TRUE(page->needsApply());
    EXPECT_TRUE(page->apply());
    EXPECT_EQ(ZorvGetCommandTable().getKeys("File", "Save").size(), 1u);
    // Applying in the editor also writes the bindings to the user's command file, not just to the
    // table.
    EXPECT_TRUE(readFile(CommandOption::getUserCommandsPath()).find("Ctrl+S") != std::string::npos);
    page->closed();
    EXPECT_EQ(page->getEditor(), nullptr);
}

// The editor announces its changes with messages of the program's factory: a test of the GUI before, whose
// fixture makes messages of its own while it runs, leaves the program's factory installed.
TEST(CommandEditorMessages, AreTheProgramsAgainAfterATestOfTheGUI) {
    { test::MessageFactoryScope gui; }
    ObjectRef<IMessage> message = adoptRef(ZorvCreateMessage("changed"));
    ASSERT_TRUE(message);
    // The cast tells which factory is installed: a message class of another factory is no Message
    // and would give null.
    auto* own = dynamic_cast<Message*>(message.get());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->getID(), "changed");
}

// A check request only asks whether a command is available, so none of the three may open a
// window. Executing them with no reply queued leaves the file selectors cancelled, and neither a
// question nor a shell call may follow.
TEST_F(CommandPages, EditorCommandsAreOfferedAndAnsweredWhenChecked) {
    auto page = makeRef<CommandEditorOption>();
    ObjectRef<IMenu> menu = adoptRef(ZorvCreateMenu());
    page->extendSchemeMenu(menu.get());
    ASSERT_EQ(menu->countItems(), 3);
    const char* names[] = {"Import", "Export", "Export Text"};
    for (std::int32_t index = 0; index < 3; ++index) {
        EXPECT_STREQ(menu->getItem(index)->getCategory(), "Commands");
        EXPECT_STREQ(menu->getItem(index)->getName(), names[index]);
        CommandRequest check{"Commands", names[index], true, nullptr};
        EXPECT_TRUE(page->checkCommandCategory(check));
        EXPECT_TRUE(page->interpretCommand(check));
    }
    EXPECT_TRUE(ZorvGetHeadlessUI().getShown().empty());
    // Cancelled selectors do nothing.
    for (const char* name : names)
        EXPECT_TRUE(page->interpretCommand({"Commands", name, false, nullptr}));
    EXPECT_EQ(ZorvGetHeadlessUI().lastShown("question"), nullptr);
    EXPECT_EQ(ZorvGetHeadlessUI().lastShown("shell"), nullptr);
}

TEST_F(CommandPages, ImportAsksWithTheFileName) {
    // The file name and the name inside the file differ on purpose. The question has to quote
    // "Night Owl", the file name without its extension, and not "Owl".
    const std::string path = writeCommands("Night Owl.zcommands", "Owl", "Ctrl+O");
    auto page = makeRef<CommandEditorOption>();
    page->opened();
    ZorvGetHeadlessUI().addReply({"fileSelector", "", IFileSelector::kOpen, kDialogOkay, path});
    EXPECT_TRUE(page->interpretCommand({"Commands", "Import", false, nullptr}));
    const ShownUI* question = ZorvGetHeadlessUI().lastShown("question");
    ASSERT_NE(question, nullptr);
    EXPECT_NE(question->text.find("\"Night Owl\""), std::string::npos);
    page->closed();
}

// ---- the HTML list ----

std::vector<CommandCategory> sampleData(const std::string& categoryTitle, const std::string& commandTitle) {
    // Builds one category with the commands Save, Open and Close. Only Save gets a display title
    // and keys, two of them, so the list also has to cope with commands that have no key.
    CommandCategory category;
    category.name = "File";
    category.displayName = categoryTitle;
    for (const char* name : {"Save", "Open", "Close"}) {
        CommandEntry entry;
        entry.description.category = "File";
        entry.description.name = name;
        category.commands.push_back(entry);
    }
    category.commands[0].description.displayName = commandTitle;
    category.commands[0].keys = {KeyStroke::make(kKeyCharacter, U'S', kCommandKey),
                                 KeyStroke::make(kKeyCharacter, U'S', kCommandKey | kShiftKey)};
    return {category};
}

TEST_F(CommandPages, ShortcutListHoldsAHeadingAndATablePerCategory) {
    const std::string target = files.at("shortcuts.html");
    const auto data = sampleData("File", "Save");
    ASSERT_TRUE(CommandOption::exportShortcutList(target, &data));
    const std::string page = readFile(target);
    EXPECT_NE(page.find(CommandOption::kShortcutListStyle), std::string::npos);
    EXPECT_NE(page.find("Studio Keyboard Shortcuts"), std::string::npos);
    EXPECT_EQ(countOf(page, "<h2>"), 1);
    EXPECT_EQ(countOf(page, "<table>"), 1);
    // Three commands give three rows with two cells each, six in all, so there is no separate
    // header row. Commands without a key keep their row.
    EXPECT_EQ(countOf(page, "<tr>"), 3);
    EXPECT_EQ(countOf(page, "<td>"), 6);
    // Several keys of one command share a cell, parted by a line break element.
    EXPECT_NE(page.find("Ctrl+S<br>Ctrl+Shift+S"), std::string::npos);
    EXPECT_LT(page.find("<html"), page.find("<body"));
}

// The titles to export, and the piece of markup that must not appear unescaped in the page.
struct EscapeCase {
    std::string what;
    std::string category;
    std::string command;
    std::string raw;
};

std::ostream& operator<<(std::ostream& out, const EscapeCase& c) { return out << c.what; }

class ShortcutListEscaping : public CommandPages, public ::testing::WithParamInterface<EscapeCase> {};

// Names can come from imported files, so the export has to write them as text. Each case has a "<"
// in one title, which is why "&lt;" must turn up in the page.
TEST_P(ShortcutListEscaping, ImportedNamesNeverBecomeMarkup) {
    const std::string target = files.at("escaped.html");
    const auto data = sampleData(GetParam().category, GetParam().command);
    ASSERT_TRUE(CommandOption::exportShortcutList(target, &data));
    const std::string page = readFile(target);
    EXPECT_EQ(page.find(GetParam().raw), std::string::npos) << page;
    EXPECT_NE(page.find("&lt;"), std::string::npos);
}

// The raw text of the last case joins "</table>" with the "<b>" that follows it, because the page
// holds a "</table>" of its own and that alone would match.
INSTANTIATE_TEST_SUITE_P(
    Names, ShortcutListEscaping,
    ::testing::Values(EscapeCase{"script in category", "<script>alert(1)</script>", "Save", "<script>"},
                      EscapeCase{"element in command", "File", "<img src=x onerror=alert(1)>", "<img"},
                      EscapeCase{"closing the cell", "File", "</td></tr></table><b>x", "</table><b>"}),
    test::CaseName());

// A target that is not an HTML file must be refused before it is opened for writing, or its old
// content would be lost. A missing folder also yields false, and the extension is accepted in
// upper case.
TEST_F(CommandPages, ShortcutListRefusesAnotherTypeWithoutTouchingIt) {
    const std::string target = files.at("notes.txt");
    files.write("notes.txt", "keep me");
    const auto data = sampleData("File", "Save");
    EXPECT_FALSE(CommandOption::exportShortcutList(target, &data));
    EXPECT_EQ(readFile(target), "keep me");
    EXPECT_FALSE(CommandOption::exportShortcutList(files.at("missing/folder/list.html"), &data));
    EXPECT_TRUE(CommandOption::exportShortcutList(files.at("UPPER.HTML"), &data));
}

// No data is passed in here, so the "File" heading comes from the commands the fixture registered.
// The shell entry shows that the finished list is handed on for opening.
TEST_F(CommandPages, ExportTextOpensTheWrittenList) {
    auto page = makeRef<CommandEditorOption>();
    const std::string target = files.at("list.html");
    ZorvGetHeadlessUI().addReply({"fileSelector", "", IFileSelector::kSave, kDialogOkay, target});
    EXPECT_TRUE(page->interpretCommand({"Commands", "Export Text", false, nullptr}));
    const ShownUI* selector = ZorvGetHeadlessUI().lastShown("fileSelector");
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->text, "Studio Keyboard Shortcuts");
    EXPECT_NE(readFile(target).find("<h2>File</h2>"), std::string::npos);
    EXPECT_NE(ZorvGetHeadlessUI().lastShown("shell"), nullptr);
}

} // namespace
} // namespace tz

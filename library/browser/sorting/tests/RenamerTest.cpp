/*
 * Runs the rename dialog's loop against real files in a temporary folder and checks the names,
 * warnings, file-system messages and error reports that come out. A scripted renamer stands in for
 * the user: it plays back replies and typed names and records what the field showed and which
 * warnings came. The warning about a taken name is posted, so a test must pump the signal handler
 * before it reads that list. The texts and the real form are tested apart, with a bracketing
 * translator and a recording dialog builder.
 */
#include "library/browser/sorting/Renamer.h"

#include "foundation/objects/core/ApplicationHooks.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/gui/testing/RecordingDialogBuilder.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/Counted.h"
#include "platform/system/core/ErrorHandler.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/text/TextEncoding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace renamertest {

namespace fs = std::filesystem;

// Converts to UTF-8 so that toolkit strings can be compared with plain literals and printed by a
// failing check.
std::string text(const String& s) { return MutableCString(s, kEncodingUTF8).str(); }

/** A file renamer whose dialog answers from a script: (reply, typed name) per run. */
class ScriptedRenamer : public FileRenamer {
public:
    using FileRenamer::FileRenamer;
    // Records the field before answering, so shown holds what the user would see at the start of
    // each run. The typed name is set even when the reply is 0, as with a user who types and then
    // cancels.
    std::int32_t runNameDialog(const String&) override {
        shown.push_back(text(getNameText()));
        // A used-up script cancels, which ends a loop that asks more often than the test planned
        // instead of letting it run on.
        if (script.empty()) return 0;
        // Copies the step out of the vector, since the erase on the next line destroys the
        // original.
        auto [reply, typed] = script.front();
        script.erase(script.begin());
        setNameText(String::fromUTF8(typed.c_str()));
        return reply;
    }
    void showWarning(const String& warning) override { warnings.push_back(text(warning)); }
    std::vector<std::pair<std::int32_t, std::string>> script;
    std::vector<std::string> shown;
    std::vector<std::string> warnings;
};

/** Hears the file-system messages. */
class FileSystemListener : public Object {
public:
    // Writes a message as its id followed by its arguments, separated by spaces, for example
    // "FileMoved song.wav take.wav 1".
    void notify(ISubject*, IMessage& message) override {
        std::string entry = message.getID().str();
        for (std::int32_t i = 0; i < message.getArgCount(); i++) {
            const Variant& arg = message.getArg(i);
            // A location is written by its name alone, because the path holds the random part of
            // the temporary folder. Other arguments are read as integers.
            if (auto* url = unknown_cast<Url>(arg.asUnknown())) {
                String name;
                url->getName(name);
                entry += " " + text(name);
            } else {
                entry += " " + std::to_string(arg.asInt());
            }
        }
        heard.push_back(entry);
    }
    std::vector<std::string> heard;
};

// Gives each test a fresh folder holding song.wav and taken.wav, and a listener with an empty
// record, since the framework builds a new fixture object per test.
class RenamerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZorvResetSignalHandler();
        ZorvSetMessageFactory([](const char* id) -> IMessage* { return new Message(MutableCString(id)); });
        // The files' folder lies in a folder of the test's own, so a name that escaped would land there.
        char pattern[] = "/tmp/browser-renamer-XXXXXX";
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        root = fs::path(mkdtemp(pattern));
        folder = root / "files";
        fs::create_directory(folder);
        for (const char* name : {"song.wav", "taken.wav"})
            std::ofstream(folder / name) << "x";
        addNamedObserver("Zorv.FileSystem", listener.get());
    }
    void TearDown() override {
        // Undoes the registration made in SetUp before the fixture, and with it this reference to
        // the listener, goes away.
        removeNamedObserver("Zorv.FileSystem", listener.get());
        fs::remove_all(root);
        ZorvResetSignalHandler();
    }
    ObjectRef<ScriptedRenamer> renamer(const char* name) {
        Url location;
        location.fromPosixPath((folder / name).c_str(), Url::kFile);
        return makeRef<ScriptedRenamer>(location);
    }
    // A set, because a directory is listed in no particular order.
    std::set<std::string> files() const {
        std::set<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder))
            out.insert(entry.path().filename().string());
        return out;
    }
    fs::path root;
    fs::path folder;
    ObjectRef<FileSystemListener> listener = makeRef<FileSystemListener>();
};

TEST_F(RenamerTest, ATakenNameWarnsAndAsksAgainThenAFreeOneMoves) {
    auto r = renamer("song.wav");
    // The field is empty until runDialog fills it; the first run of the dialog then shows "song",
    // without the extension.
    EXPECT_EQ(text(r->getNameText()), "");
    // "taken" leads to taken.wav, which exists, so the dialog is asked a second time; "take" leads
    // to the free name take.wav.
    r->script = {{1, "taken"}, {1, "take"}};
    EXPECT_TRUE(r->runDialog(String("Rename File")));
    EXPECT_EQ(r->shown, (std::vector<std::string>{"song", "taken"})) << "asked again with the typed name";
    EXPECT_TRUE(r->warnings.empty()) << "the warning is posted";
    // Runs the posted warning; up to here the list had to be empty although the dialog was already
    // through.
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(r->warnings, std::vector<std::string>{"A file with this name already exists."});
    EXPECT_EQ(files(), (std::set<std::string>{"take.wav", "taken.wav"})) << "the hidden extension stays";
    // The order matters: ReleaseFile with the old name is heard before FileMoved, so whoever holds
    // the file open can let go of it first.
    EXPECT_EQ(listener->heard,
              (std::vector<std::string>{"ReleaseFile song.wav", "FileMoved song.wav take.wav 1"}));
}

TEST_F(RenamerTest, ALocationNotOnThisDiskIsNeverRenamedAsALocalFile) {
    // One location has another scheme, the other the file scheme with a foreign host. Both carry
    // the path of the real song.wav, so code that looked at the path alone would rename the local
    // file.
    for (const char* prefix : {"package://kit", "file://otherhost"}) {
        SCOPED_TRACE(prefix);
        // The same path as a file on this disk, which must stay as it is.
        const Url location(String::fromUTF8((prefix + (folder / "song.wav").string()).c_str()), Url::kFile);
        auto r = makeRef<ScriptedRenamer>(location);
        r->script = {{1, "other"}};
        EXPECT_FALSE(r->runDialog(String("Rename File")));
        EXPECT_TRUE(r->shown.empty()) << "refused before the dialog";
        // This warning is there without a pump, unlike the one about a taken name.
        EXPECT_EQ(r->warnings, std::vector<std::string>{"Could not rename this file."});
        // taken.wav does exist in the local folder under that path, so true here would mean that
        // the local disk had been asked.
        EXPECT_FALSE(r->nameExists(String("taken"))) << "no local file stands for it";
        // Called directly, past the dialog and its check, to show that the rename step refuses
        // such a location by itself.
        EXPECT_FALSE(r->applyName(String("other")));
        ZorvGetSignalHandler().pump();
        EXPECT_EQ(files(), (std::set<std::string>{"song.wav", "taken.wav"}));
        EXPECT_TRUE(listener->heard.empty());
    }
}

TEST_F(RenamerTest, TypedNamesStayInTheFilesFolder) {
    // Each script is one visit to the dialog. With {1, ".."} and {0, ""} the first name is refused
    // with a warning, the dialog comes back and is cancelled: nothing renamed, one warning. The
    // legalized names are not spelled out; the checks below ask only that the file stays in its
    // folder.
    struct Case {
        std::vector<std::pair<std::int32_t, std::string>> script;
        bool renamed;
        std::size_t warnings;
    } const cases[] = {
        {{{0, "other"}}, false, 0},       // cancel
        {{{1, "song"}}, false, 0},        // unchanged
        {{{1, ""}}, false, 0},            // an empty field keeps the name: unchanged
        {{{1, ".."}, {0, ""}}, false, 1}, // nothing legal left: refused, then cancelled
        {{{1, "../evil"}}, true, 0},      // made legal: stays here
        {{{1, "a/b"}}, true, 0},
        {{{1, "Song"}}, true, 0}, // a change of case renames
    };
    for (const Case& c : cases) {
        auto r = renamer("song.wav");
        // A copy, because the renamer erases the steps it has played while the failure texts still
        // read the first one from the case.
        r->script = c.script;
        EXPECT_EQ(r->runDialog(String("Rename File")), c.renamed) << c.script.front().second;
        // Needed before counting, as a posted warning is not in the list until the handler is
        // pumped.
        ZorvGetSignalHandler().pump();
        EXPECT_EQ(r->warnings.size(), c.warnings) << c.script.front().second;
        // A typed "a/b" must not turn into a directory with a file in it, so each entry has to be
        // a regular file.
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_TRUE(fs::is_regular_file(entry.path())) << entry.path() << " left the folder's level";
        EXPECT_FALSE(fs::exists(root / "evil.wav")) << "moved out of its folder";
        // Two files must remain whatever was typed: a lost file or an overwritten taken.wav would
        // leave one.
        EXPECT_EQ(files().size(), 2u) << c.script.front().second;
        // Put the file back for the next case.
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename() != "taken.wav") fs::rename(entry.path(), folder / "song.wav");
    }
}

TEST_F(RenamerTest, ShowExtensionSwitchesTheFieldAndTheUnchangedTest) {
    auto r = renamer("song.wav");
    r->setNameText(String("song"));
    // The switch is found by its tag, and its value is changed the way a control would do it,
    // without running the dialog.
    IParameter* show = r->getParams().findParameterByTag(FileRenamer::kShowExtensionTag);
    ASSERT_TRUE(show);
    EXPECT_STREQ(show->getName().str(), "Show Extension");
    // Changing the parameter rewrites the field at once: "song" becomes "song.wav", and switching
    // back cuts the extension off again.
    show->setValue(Variant(1), true);
    EXPECT_TRUE(r->isShowingExtension());
    EXPECT_EQ(text(r->getNameText()), "song.wav");
    show->setValue(Variant(0), true);
    EXPECT_EQ(text(r->getNameText()), "song");
    Url target;
    // With the extension hidden, the name lacks it and the target gets it from the old location:
    // "take" becomes "take.wav".
    r->makeTargetLocation(target, String("take"));
    String name;
    target.getName(name);
    EXPECT_EQ(text(name), "take.wav");
}

/** A plain counted object standing for an error event. */
class Event final : public Counted<IUnknown> {};

/** Writes down each failure report with the error it would show. */
class ReportingRenamer final : public FileRenamer {
public:
    using FileRenamer::FileRenamer;
    void showErrorReport(const String& report) override {
        reports.push_back(text(report));
        // Takes the current error at the moment the report is shown, as a later look could find a
        // different one. The handler hands over a reference, which adoptRef takes without counting
        // again. Both lists grow together, so an index fits both.
        details.push_back(adoptRef(ZorvGetErrorHandler().getCurrentError()));
    }
    std::vector<std::string> reports;
    std::vector<ObjectRef<IUnknown>> details;
};

TEST_F(RenamerTest, AFailedRenameReportsNoEarlierError) {
    // A copy failed earlier; its error is still collected where no work reads its own.
    auto earlier = makeRef<Event>();
    // Leaves an unrelated error in the handler before the rename starts, so that a report which
    // simply took the latest error would pick up this one.
    ZorvGetErrorHandler().reportError(earlier.get());

    Url location;
    location.fromPosixPath((folder / "song.wav").c_str(), Url::kFile);
    auto r = makeRef<ReportingRenamer>(location);
    // "taken" stands for taken.wav, which exists, so the rename fails and must give its report.
    EXPECT_FALSE(r->applyName(String("taken"))) << "an existing file is never replaced";
    EXPECT_EQ(r->reports, std::vector<std::string>{"Could not rename this file."});
    // Stops the test here if the report is missing, since the next check reads the first element.
    ASSERT_EQ(r->details.size(), 1u);
    EXPECT_NE(r->details[0].get(), earlier.get()) << "the copy's error is no detail of the rename";
    ObjectRef<IUnknown> current = adoptRef(ZorvGetErrorHandler().getCurrentError());
    // The rename must neither show the earlier error nor clear it: afterwards it is still the
    // current one.
    EXPECT_EQ(current.get(), earlier.get()) << "and it stays where it was";
    // Removes the planted event so that it is not left in the handler for later tests.
    ZorvGetErrorHandler().clearErrors();
}

/** Answers the texts of the table "FileRenamer" in brackets, and nothing of any other table. */
class BracketTable final : public ITranslator {
public:
    std::int32_t translate(String& out, const char* table, const char* source) override {
        // A text asked for in another table comes back without brackets, so the comparisons show
        // the table as well as the wording.
        if (!table || std::string(table) != "FileRenamer") return kNoTranslation;
        out = String::fromUTF8(("[" + std::string(source) + "]").c_str());
        return kTranslated;
    }
};

/** A renamer to which every name is taken: the user types "new", then cancels. */
class EverythingTaken final : public Renamer {
public:
    EverythingTaken() : Renamer(String("old")) {}
    // With each name taken, a confirmed one cannot end the loop; the cancel below has to.
    bool nameExists(const String&) override { return true; }
    std::int32_t runNameDialog(const String&) override {
        setNameText(String("new"));
        // The first run confirms (1) and raises the count; the next one cancels (0), which lets
        // runDialog return.
        return asked++ == 0 ? 1 : 0;
    }
    void showWarning(const String&) override {}
    int asked = 0;
};

TEST_F(RenamerTest, TheTextsComeFromTheFileRenamerTable) {
    // A translated text keeps its first answer for the process, and earlier tests asked for these: the
    // check runs in a process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each wrong text adds its own bit to the exit code, so one number names the culprits: 5 means
    // the folder's warning (1) and the default one (4). The folder and file texts differ by the
    // kind of location given, the default one comes from a plain Renamer, and the failure text is
    // provoked by calling canRename on a location that is not on this disk.
    EXPECT_EXIT(
        {
            BracketTable table;
            setTranslator(&table);
            Url folderLocation;
            folderLocation.fromPosixPath(folder.c_str(), Url::kFolder);
            const bool folderText = text(FileRenamer(folderLocation).getErrorMessage()) ==
                                    "[A folder with this name already exists.]";
            const bool fileText =
                text(renamer("song.wav")->getErrorMessage()) == "[A file with this name already exists.]";
            auto taken = makeRef<EverythingTaken>();
            taken->runDialog(String("Rename"));
            const bool objectText =
                text(taken->getErrorMessage()) == "[An object with this name already exists.]";
            const Url elsewhere(String::fromUTF8(("package://kit" + (folder / "song.wav").string()).c_str()),
                                Url::kFile);
            auto away = makeRef<ScriptedRenamer>(elsewhere);
            away->canRename();
            const bool failureText =
                away->warnings == std::vector<std::string>{"[Could not rename this file.]"};
            setTranslator(nullptr);
            std::_Exit((folderText ? 0 : 1) + (fileText ? 0 : 2) + (objectText ? 0 : 4) +
                       (failureText ? 0 : 8));
        },
        ::testing::ExitedWithCode(0), "")
        << "1: the folder's warning, 2: the file's, 4: the default one, 8: the failure";
}

TEST_F(RenamerTest, TheNameDialogIsTheRenameFormModelessInTheFormsStyle) {
    // Records the dialog instead of opening it, so the real runNameDialog can run here without a
    // user.
    test::RecordingDialogBuilderScope builders;
    builders.answer = kDialogOkay;
    // The base class itself, as the scripted renamers replace the very method under test.
    auto plain = makeRef<Renamer>(String("song"));
    EXPECT_EQ(plain->runNameDialog(String("Rename")), 1) << "confirmed";
    ASSERT_NE(builders.last, nullptr);
    EXPECT_EQ(builders.last->shown.form, "RenameDialog");
    // The renamer is its own controller, so the form works directly on its parameters.
    EXPECT_EQ(builders.last->shown.controller, plain->asUnknown());
    EXPECT_EQ(builders.last->shown.title, "Rename");
    // Compared as a whole, so one option more or less fails the test.
    EXPECT_EQ(builders.last->shown.options, 0x42 | 0xC0000);
}

} // namespace renamertest
} // namespace tz

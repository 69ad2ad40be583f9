// The keyboard pages of the options dialog: CommandOption (the scheme list and the current language),
// CommandSchemeOption (applies the chosen key scheme to the command table and remembers it) and
// CommandEditorOption (the command editor, the user's command file, import, export and the HTML list).
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "framework/application/options/UserOption.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tz {

class ICommandEditor;
class IMenu;
class UrlWithTitle;
class Url;
struct CommandCategory;

class CommandOption : public UserOption {
    DECLARE_CLASS(CommandOption, UserOption)
public:
    static constexpr const char* kDefaultCommands = "resource:///commands.xml";
    static constexpr const char* kSchemeList = "resource:///commandschemes.xml";
    static constexpr const char* kSettingsSection = "Commands";
    static constexpr const char* kLocalesChannel = "Zorv.Locales";
    static constexpr const char* kSchemeAttribute = "scheme";
    enum Tags : std::int32_t { kSchemeTag = 100, kLanguageTag = 101 };
    /** The largest scheme list read. */
    static constexpr std::int64_t kMaxSchemeListBytes = 1024 * 1024;
    /** The one-line style sheet of the shortcut list. */
    static const char* const kShortcutListStyle;

    /** The page (name, empty title), subscribed to "Zorv.Locales", with "scheme" (the default command
        file titled with the application's title, then the schemes of the scheme list whose files exist)
        and "language". */
    explicit CommandOption(const String& name = String());
    CommandOption(const CommandOption&) = delete;
    CommandOption& operator=(const CommandOption&) = delete;
    ~CommandOption() override;

    /** Lets the page add entries to the scheme selector's context menu; nothing here. */
    virtual void extendSchemeMenu(IMenu* menu);

    /** The scheme entry at index, or null. */
    UrlWithTitle* getScheme(std::int32_t index) const;
    std::int32_t countSchemes() const;
    IParameter* getSchemeParam() const;

    /** The root component's title, or its name when the title is empty. */
    static String getApplicationTitle();
    /** The user's command file: the 'Apps' folder, "user." + the command table's extension. */
    static std::string getUserCommandsPath();
    /** The command table writes its assignments into the user's command file. */
    static bool saveUserCommands();
    /** The application's title, a blank and the translated "Keyboard Shortcuts". */
    static String getShortcutListTitle();
    /** Writes the HTML list of data (null: the command table's commands) to target, which must be an
        HTML document by its extension before anything is created. Every name is escaped. */
    static bool exportShortcutList(const std::string& target, const std::vector<CommandCategory>* data);

    void notify(ISubject* subject, IMessage& message) override;

protected:
    /** The location the command table loads for a scheme entry. */
    static std::string locationOf(const Url& url);
    /** Appends a scheme entry and widens the selector's range. */
    void addScheme(const Url& url, const String& title);
    /** Adds the schemes of a scheme list document whose command files exist; a missing, oversized or
        damaged list adds nothing. */
    void readSchemeList(const char* location);

private:
    void updateLanguage();
};

class CommandSchemeOption : public CommandOption {
    DECLARE_CLASS(CommandSchemeOption, CommandOption)
public:
    /** The page; the scheme stored under "Commands"/"scheme" is applied when an entry has that title. */
    CommandSchemeOption();
    ~CommandSchemeOption() override;

    /** Loads the entry's file into the command table and remembers its title; nothing for the current
        index or an index without an entry. */
    void applyScheme(std::int32_t index);
    std::int32_t getCurrentScheme() const { return currentScheme; }

    bool apply() override;
    void opened() override;
    bool paramChanged(IParameter* parameter) override;

private:
    std::int32_t currentScheme = 0;
};

class CommandEditorOption : public CommandOption {
    DECLARE_CLASS(CommandEditorOption, CommandOption)
public:
    static constexpr const char* kCommandCategory = "Commands";

    /** The page; the user's command file is loaded into the command table when it exists. */
    CommandEditorOption();
    ~CommandEditorOption() override;

    void setInitialCommand(const char* category, const char* command);
    /** Asks whether to revert to the scheme title; the editor loads location when the answer is yes.
        False without an editor. */
    bool confirmAndLoadScheme(const std::string& location, const String& title);
    /** The editor while the page is open (no new reference), else null. */
    ICommandEditor* getEditor() const { return editor.get(); }

    void opened() override;
    void closed() override;
    bool apply() override;
    bool paramChanged(IParameter* parameter) override;
    void notify(ISubject* subject, IMessage& message) override;
    bool checkCommandCategory(const CommandRequest& command) override;
    bool interpretCommand(const CommandRequest& command) override;
    void extendSchemeMenu(IMenu* menu) override;
    /** "CommandEditor": the editor while the page is open; other names as Component. */
    IUnknown* getObject(const char* name, const UID& iid) override;
    using CommandOption::getObject;

private:
    ObjectRef<ICommandEditor> editor;
    MutableCString initialCategory;
    MutableCString initialCommand;

    void syncSchemeSelector();
    void importCommands();
    void exportCommands();
    void exportText();
};

} // namespace tz

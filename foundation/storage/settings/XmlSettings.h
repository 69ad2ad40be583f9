// XmlSettings: settings kept in an XML file of their own beside the program's other settings; its
// process-wide instance holds the user's settings of the whole application.
#pragma once

#include "foundation/storage/settings/Settings.h"

#include <memory>
#include <string>

namespace tz {

class ClassFilter;
class FileType;
class Url;

/** The file is an XML archive document with the root record "Settings". It is named after the settings
    (made a legal file name; "UserSettings" without a name), with the extension "settings", in the
    application's folder, or below the settings folder in the sub-folders when they are set. The location
    is fixed on first use.

    Sections hold the plain data classes (ClassFilter::dataClasses); an entry that the file cannot hold
    and give back (an object of another class, a tree nested too deep) is left out of the file with a
    warning, and the rest is saved.

    Saving replaces the file safely: a failed save answers false and leaves the old file as it was. A file
    that cannot be read, or that another program or version wrote, is set aside under the file's name with
    ".bad" added, with a warning, so that the next save does not silently overwrite it; the settings then
    stay as they were. A file that cannot be opened, or that cannot be set aside, is left where it is and
    never written over by any settings of the process. Settings that were restored or saved, and save
   themselves on "AutoSaveSettings", write their sections once more when they are destroyed, unless the last
   save wrote the same or tried to. */
class XmlSettings : public Settings {
    DECLARE_CLASS(XmlSettings, Settings)
public:
    /** The file name used when the settings have no name. */
    static constexpr const char* kDefaultFileName = "UserSettings";
    /** What a file set aside gets after its name. */
    static constexpr const char* kSetAsideSuffix = ".bad";

    explicit XmlSettings(const String& name = String());
    /** As the Settings copy; the copy stands for the same file. */
    XmlSettings(const XmlSettings& other);
    XmlSettings& operator=(const XmlSettings&) = delete;
    /** Writes the sections first when the settings were bound to their file, save themselves and changed
        since the last save. */
    ~XmlSettings() override;

    /** The process-wide user settings, made on first call with an empty name, kAutoSave, listening on the
        settings channel, and handed to the kernel's early cleanup list; not restored here. */
    static XmlSettings& instance();
    /** The settings file type: "User Settings", extension "settings", MIME type "text/xml". */
    static const FileType& getFileType();

    /** The file's location, worked out on first call and kept for the object's life. */
    const Url& getFileUrl();
    /** The classes the file may hold (not owned; it must outlive the settings), in place of the plain
        data classes; null goes back to them. A document with other classes names its own. */
    void setClassFilter(const ClassFilter* filter) { classFilter = filter; }
    /** Adds a class that every settings document may hold besides the plain data classes (a class that
        stores its state in the user settings, registered during static initialisation). */
    static void allowSettingsClass(const char* className);

    Object* clone() const override;
    /** A missing file answers true, nothing changed. A file that cannot be opened, read or accepted
        answers false, with the sections and observers untouched (a damaged or foreign file is set aside);
        otherwise the sections are replaced and the observers told. */
    bool restore() override;
    /** Lets the observers store their state, then replaces the file safely (making its folder when
        missing); false, with the old file intact, when anything fails or the file was left unread. */
    [[nodiscard]] bool flush() override;
    /** Whether a restore of this process found the file and could not read it, and left it in place (it
        could not be opened, or not be set aside): no settings object writes over it then, and every save
        answers false, until a restore reads it. */
    bool isFileLeftUnread();
    /** Where the last restore set aside a file it could not take in; empty when it set none aside. */
    const std::string& getSetAsidePath() const { return setAsidePath; }
    /** "BackupSettings" (kBackup): adds a copy of the file location to the list that argument 0 answers
        as IUnknownList; "AutoSaveSettings" (kAutoSave): flushes. Anything else is ignored. */
    void notify(ISubject* subject, IMessage& message) override;

private:
    std::unique_ptr<Url> fileUrl;
    bool bound = false; // restored or flushed once: pending changes belong in the file
    std::string setAsidePath;
    std::string lastSaved; // the document the last save wrote, or tried to
    bool lastSaveWorked = false;
    const ClassFilter* classFilter = nullptr;

    /** The settings as the file holds them. */
    [[nodiscard]] bool renderDocument(std::string& document);
    /** Writes the sections to the file, without asking the observers; with onlyWhenChanged, nothing when
        the last save wrote the same document or tried to (answering how that went). */
    [[nodiscard]] bool writeFile(bool onlyWhenChanged);
};

} // namespace tz

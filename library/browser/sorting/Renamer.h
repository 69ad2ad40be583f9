// Renaming: the dialog loop of one rename (Renamer: the name as a parameter, asked again while it is
// taken, with a warning), the renamer of files and folders on disk (FileRenamer), and the renamer of a
// user's sort folder (SortFolderRenamer).
#pragma once

#include "foundation/objects/core/String.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/components/Component.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>

namespace tz {

class CustomSortFolderNode;
class IParameter;

/** Main thread only; lives for one command. */
class Renamer : public Component {
    DECLARE_CLASS(Renamer, Component)
public:
    explicit Renamer(const String& initial = String());
    /** Leaves the signal handler as subject and observer (a posted warning included). */
    ~Renamer() override;

    /** Asks for a name until one is free or the user cancels; true only when a rename was applied and
        succeeded. */
    bool runDialog(const String& title);

    /** Asked before the dialog: false ends the rename at once (the renamer tells the user why). */
    virtual bool canRename() { return true; }
    virtual void adjustName(String& /*name*/) {}
    virtual bool nameExists(const String& /*name*/) { return false; }
    virtual bool applyName(const String& /*name*/) { return true; }
    /** A name that cannot be used at all (the loop warns and asks again); none here. */
    virtual bool nameRefused(const String& /*name*/) { return false; }

    /** "warnExists": the warning, shown without waiting. */
    void notify(ISubject* subject, IMessage& message) override;

    /** Runs the form "RenameDialog" with this renamer as controller: 1 when confirmed. Tests script it. */
    virtual std::int32_t runNameDialog(const String& title);
    /** The warning's text (shown without waiting); tests record it. */
    virtual void showWarning(const String& text);
    /** A failure, with the errors collected in the error handler's current context; tests record it. */
    virtual void showErrorReport(const String& text);

    String getNameText() const;
    void setNameText(const String& text);
    const String& getErrorMessage() const TZ_REQUIRES(theMainThread) { return errorMessage; }

protected:
    String errorMessage TZ_GUARDED_BY(theMainThread);
    String initialName TZ_GUARDED_BY(theMainThread);
    IParameter* nameParam TZ_GUARDED_BY(theMainThread) = nullptr; // one of the component's parameters
    String currentName TZ_GUARDED_BY(theMainThread);
    String oldName TZ_GUARDED_BY(theMainThread);
    bool result TZ_GUARDED_BY(theMainThread) = false;
};

/** Renames a file or folder on disk. The typed name is made a legal file name first, so it stays in the
    file's folder ("a/b" and ".." move nothing elsewhere); a name with nothing legal left is refused. A
    location that is not on this disk (a package item, another host) is not renamed. */
class FileRenamer : public Renamer {
    DECLARE_CLASS(FileRenamer, Renamer)
public:
    explicit FileRenamer(const Url& file);

    /** The location a typed name stands for: beside the file, the extension kept while it is hidden. */
    void makeTargetLocation(Url& target, const String& name) const;
    /** A change of case alone is no taken name where the file system ignores case. */
    bool nameExists(const String& name) override;
    /** "ReleaseFile", the move, and "FileMoved" (old, new, success) where the location test allows. */
    bool applyName(const String& name) override;
    bool nameRefused(const String& name) override;
    /** Only a location on this disk: a package's handler renames nothing, and the same path here is
        another file. Warns otherwise. */
    bool canRename() override;
    /** "Show Extension" (tag 200). */
    bool paramChanged(IParameter* parameter) override;

    const Url& getFile() const TZ_REQUIRES(theMainThread) { return file; }
    bool isShowingExtension() const TZ_REQUIRES(theMainThread) { return showExtension; }

    static constexpr std::int32_t kShowExtensionTag = 200;

private:
    /** The legal file name of a typed one (empty when nothing legal is left). */
    static String legalName(const String& name);
    String failureText() const TZ_REQUIRES(theMainThread);

    Url file TZ_GUARDED_BY(theMainThread);
    bool showExtension TZ_GUARDED_BY(theMainThread) = false;
};

/** Renames a user folder of a sorted node; the tree keeps its expansion under the new name. */
class SortFolderRenamer : public Renamer {
public:
    /** folder is not counted: the renamer lives for the command that made it. */
    explicit SortFolderRenamer(CustomSortFolderNode& folder);

    bool nameExists(const String& name) override;
    bool applyName(const String& name) override;
    /** A name that is empty, ".", ".." or holds "/" cannot be one element of a sort path. */
    bool nameRefused(const String& name) override;

    virtual bool renameSortPath(const String& oldPath, const String& newName) = 0;
    virtual bool sortPathExists(const String& path) = 0;

protected:
    CustomSortFolderNode& folder;
};

} // namespace tz

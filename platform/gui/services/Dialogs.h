// Dialogs made by class identifier: the dialog builder (views and theme forms as dialogs), the options
// dialog with the option page faces it drives, and the file selector. Headless, each is recorded and
// answers the script's reply or the harmless one (cancel).
#pragma once

#include "platform/base/Async.h"
#include "platform/base/Unknown.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tz {

class IString;
class IImage;
class ITheme;
class IView;

inline constexpr UID kDialogBuilderClass{0x352F4422, 0x89BC, 0x437C, 0x99, 0x77, 0x82,
                                         0xF9,       0xFC,   0xB0,   0x63, 0x05};
inline constexpr UID kUserOptionDialogClass{0x06E0C7B4, 0x073E, 0x4187, 0xA5, 0x30, 0xA0,
                                            0xDF,       0x8D,   0xF6,   0x05, 0x26};
inline constexpr UID kFileSelectorClass{0x0992A722, 0xD060, 0x4E9B, 0xA3, 0xF4, 0xA2,
                                        0x9B,       0x40,   0x52,   0x1E, 0xAE};

/** Answers of dialogs. */
enum DialogResult : std::int32_t { kDialogOkay = 0, kDialogCancel = 1, kDialogFailed = -1 };

/** Shows a view, or a view a theme makes from a form, as a dialog. Main thread only. */
class IDialogBuilder : public IUnknown {
public:
    static constexpr UID iid{0x63732896, 0xF562, 0x4ACC, 0xA0, 0x83, 0xD6, 0x14, 0x0E, 0x45, 0xBE, 0x17};

    /** Option bits: a close button, not blocking; both make the usual modeless dialog. */
    enum Options : std::int32_t {
        kCloseButton = 0x02,
        kNotBlocking = 0x40,
        kModelessDialog = kCloseButton | kNotBlocking,
        /** The style word the program's forms give beside the options, above their bits; the builder
            hands it on and reads none of it. */
        kFormStyle = 0xC0000,
    };

    /** The theme forms come from (retained; null: the theme manager's current theme). */
    virtual void setTheme(ITheme* theme) = 0;
    /** The string table that translates titles (retained; may be null). */
    virtual void setStringTable(IUnknown* table) = 0;

    /** Runs the view (retained for the run) as a dialog titled title: the DialogResult. */
    virtual std::int32_t runDialog(IView* view, const IString* title, std::int32_t options) = 0;
    /** As runDialog without blocking: a new operation (count 1) whose result is the DialogResult,
        finished at a later turn of the signal queue; null when no operation can be made. */
    virtual IAsyncOperation* runDialogAsync(IView* view, const IString* title, std::int32_t options) = 0;
    /** The theme's view of the form with the controller, run as runDialog; kDialogFailed when the theme
        makes no such view. */
    virtual std::int32_t runForm(const char* form, IUnknown* controller, const IString* title,
                                 std::int32_t options) = 0;
    /** The parameter dialog: the theme's view of the form over a parameter list (the form's controller,
        whose controls edit the parameters), run as runForm. formOptions are the theme's to read; they
        are handed on unchanged. */
    virtual std::int32_t runParamDialog(const char* form, IUnknown* parameters, const IString* title,
                                        std::int32_t options, std::int32_t formOptions) = 0;

protected:
    ~IDialogBuilder() = default;
};

/** An option page. Texts are lent (no reference). */
class IUserOption : public IUnknown {
public:
    static constexpr UID iid{0xF5C54669, 0xB7BD, 0x43BA, 0xB3, 0xC7, 0x2E, 0xCE, 0x5B, 0x25, 0x95, 0xF9};

    virtual const IString* getName() const = 0;
    virtual const IString* getTitle() const = 0;
    /** The page's icon (not retained), or null. */
    virtual IImage* getIcon() = 0;
    virtual bool needsApply() = 0;
    virtual bool apply() = 0;
    virtual void opened() = 0;
    virtual void closed() = 0;

protected:
    ~IUserOption() = default;
};

/** A list of option pages. Texts are lent (no reference). */
class IUserOptionList : public IUnknown {
public:
    static constexpr UID iid{0xA3FD6C2C, 0x00C1, 0x4F46, 0x8A, 0xFF, 0xF6, 0xCE, 0xAD, 0x72, 0x87, 0xD1};

    virtual const IString* getName() const = 0;
    virtual const IString* getTitle() const = 0;
    virtual std::int32_t countOptions() const = 0;
    /** The page at index (not retained), or null. */
    virtual IUserOption* getOption(std::int32_t index) const = 0;
    virtual const IString* getLastSelected() const = 0;
    virtual void setLastSelected(const IString* name) = 0;

protected:
    ~IUserOptionList() = default;
};

/** The options dialog: one run over the lists, the list at index current. The page the current list's
    last selection names (else its first page) is shown: it gets opened; OK applies every opened page
    that needs it, Apply applies them and stays; each opened page gets closed when the dialog ends.
    Headless replies: 0 OK, 1 Cancel (the harmless one), 2 Apply then Cancel. */
class IUserOptionDialog : public IUnknown {
public:
    static constexpr UID iid{0xFBD80A3A, 0x979D, 0x491D, 0xA1, 0xEC, 0x06, 0x92, 0xE9, 0xD1, 0x6D, 0x6B};

    enum Reply : std::int32_t { kOkay = 0, kCancel = 1, kApplyThenCancel = 2 };

    virtual void run(IUserOptionList* const* lists, std::int32_t count, std::int32_t current) = 0;

protected:
    ~IUserOptionDialog() = default;
};

/** Chooses files to open or a file to save. Paths are UTF-8 file system paths. Main thread only. */
class IFileSelector : public IUnknown {
public:
    static constexpr UID iid{0xA71787F4, 0xAE22, 0x40C4, 0x8B, 0x9F, 0xE8, 0xF7, 0x68, 0x45, 0x90, 0x9E};

    enum Mode : std::int32_t { kOpen = 0, kOpenMultiple = 1, kSave = 2 };

    /** A file type offered (description, extension without the dot); the first is the default. */
    virtual void addFileType(const char* description, const char* extension) = 0;
    /** The proposed file name (save mode). */
    virtual void setFileName(const IString* name) = 0;
    virtual void setFolder(const char* path) = 0;
    /** The heading the selector shows (UTF-8; empty: its own, by the mode). */
    virtual void setTitle(const char* title) = 0;
    /** Shows the selector: true when the user chose, with the paths; false (no paths) when cancelled or
        the mode is unknown. Saving adds the default type's extension to a name without it. */
    virtual bool run(std::int32_t mode) = 0;
    virtual std::int32_t countPaths() const = 0;
    /** The chosen path at index, or null. */
    virtual const char* getPath(std::int32_t index) const = 0;

protected:
    ~IFileSelector() = default;
};

/** Shows view as a modal dialog titled title (options: IDialogBuilder::Options) inside a window and
    answers the DialogResult chosen, or kDialogFailed when it showed nothing. The controls install one
    (dialogs drawn as layers of a window); the GUI services sit below them. */
using DialogPresenter =
    std::function<std::int32_t(IView& view, const std::string& title, std::int32_t options)>;

/** Installs the presenter the dialog builder's modal runs use when no script answers (none: dialogs are
    only recorded and cancel). Runs without blocking never nest a run and stay as they are. */
void ZorvSetDialogPresenter(DialogPresenter presenter);

/** Shows view as a modeless dialog inside a window without a nested run: true when it shows, and closed
    is then called once with the DialogResult when it goes (the window going cancels). */
using ModelessDialogPresenter =
    std::function<bool(IView& view, const std::string& title, std::int32_t options,
                       std::function<void(std::int32_t result)> closed)>;

/** Installs the presenter of runDialogAsync with IDialogBuilder::kNotBlocking when a window back end runs
    (headless, such runs answer at the next turn as before). */
void ZorvSetModelessDialogPresenter(ModelessDialogPresenter presenter);

/** What a file selector asks for: the mode (IFileSelector::Mode), the folder to start in, the proposed
    name (saving), the extensions of the file types offered (without dots; empty: any file) and the
    heading (empty: the selector's own). */
struct FileSelectorRequest {
    std::int32_t mode = 0;
    std::string folder;
    std::string fileName;
    std::vector<std::string> extensions;
    std::string title;
};

/** Shows a file selector inside a window: true with the paths chosen (absolute); false when it was
    cancelled or showed nothing. */
using FileSelectorPresenter =
    std::function<bool(const FileSelectorRequest& request, std::vector<std::string>& paths)>;

/** Installs the presenter the file selector uses when no script answers (none: it only records and
    chooses nothing). */
void ZorvSetFileSelectorPresenter(FileSelectorPresenter presenter);

} // namespace tz

/*
 * Answers dialogs, option pages and file selectors either from a script, from an installed
 * presenter, or with a fallback reply. The requests meet in replyFor, which asks the script first
 * and records the outcome; only a modeless dialog taken by its presenter goes round it. Presenters
 * are process-wide, set from the main thread, and copied before use so that they can be replaced
 * while running. The dialog builder, the option dialog and the file selector differ in how they
 * prepare the request and what they do with the reply.
 */
#include "platform/gui/services/Dialogs.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/services/Services.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/View.h"
#include "platform/system/threads/MainThread.h"
#include "platform/text/TextString.h"

#include <string>
#include <vector>

namespace tz {
namespace {

// Empty until ZorvSetDialogPresenter fills it, so callers must test it before calling. The two
// slots below work the same way.
DialogPresenter& theDialogPresenter() {
    static DialogPresenter presenter;
    return presenter;
}

ModelessDialogPresenter& theModelessPresenter() {
    static ModelessDialogPresenter presenter;
    return presenter;
}

FileSelectorPresenter& theFileSelectorPresenter() {
    static FileSelectorPresenter presenter;
    return presenter;
}

/** Shows the UI when no script answers: the reply, or kDialogFailed when nothing was shown; a text
    answer goes to answer. */
using Presentation = std::function<std::int32_t(std::string& answer)>;

/** The script's reply for a dialog of the family, else what the presentation answers, else fallback;
    recorded either way. */
std::int32_t replyFor(const char* what, const std::string& text, std::int32_t number, std::int32_t fallback,
                      std::string* answer = nullptr, const Presentation& present = {})
    TZ_REQUIRES(theMainThread) {
    ShownUI shown;
    shown.what = what;
    shown.text = text;
    shown.number = number;
    ScriptedReply scripted;
    // A scripted reply wins even when a presenter is installed, and the presenter is then not
    // called.
    if (ZorvGetHeadlessUI().takeReply(what, text, number, scripted)) {
        shown.reply = scripted.reply;
        shown.answer = scripted.answer;
        shown.scripted = true;
    } else {
        // Set before presenting, so it stands when there is no presentation or it reports
        // kDialogFailed. A caller therefore gets the fallback, not kDialogFailed, when nothing
        // could be shown.
        shown.reply = fallback;
        if (present) {
            std::string presented;
            const std::int32_t reply = present(presented);
            if (reply != kDialogFailed) {
                shown.reply = reply;
                shown.answer = std::move(presented);
            }
        }
    }
    // The answer and the reply are copied out here because the record is moved away below.
    if (answer) *answer = shown.answer;
    const std::int32_t reply = shown.reply;
    ZorvGetHeadlessUI().record(std::move(shown));
    return reply;
}

/** The installed dialog presenter showing view, for a modal run. */
Presentation presentDialog(IView* view, const std::string& title, std::int32_t options) {
    const DialogPresenter presenter = theDialogPresenter(); // a copy: it may replace itself
    // An empty presentation makes replyFor use the fallback when no script answers.
    if (!presenter || !view) return {};
    // Captured by the lambda, so the view lives as long as the presentation does.
    ObjectRef<IView> held(view);
    return [presenter, held, title, options](std::string&) { return presenter(*held, title, options); };
}

/** A text property of a view (its title, its name), for the record when a dialog has no title. */
std::string textProperty(IView* view, std::int32_t property) {
    if (!view) return {};
    VariantData name;
    // A property that is missing or not a string counts as no text, and the callers then try the
    // next source.
    if (!view->getProperty(name, property) || name.kind() != VariantData::kString) return {};
    std::string text = ZorvUtf8Of(name.string);
    // Released only after the conversion, which still reads it.
    if (name.isOwned() && name.string) name.string->release(); // the property's copy
    return text;
}

// Runs views and theme forms as dialogs. A builder may be used without setting a theme, since
// forms then come from the current one.
class DialogBuilder final : public Counted<IDialogBuilder> {
public:
    void setTheme(ITheme* value) override TZ_REQUIRES(theMainThread) { theme.assign(value); }
    void setStringTable(IUnknown* table) override TZ_REQUIRES(theMainThread) { stringTable.assign(table); }

    // Blocks until there is a reply. kDialogFailed arises only for a null view; a presenter that
    // fails to show the dialog comes back as kDialogCancel.
    std::int32_t runDialog(IView* view, const IString* title, std::int32_t options) override
        TZ_REQUIRES(theMainThread) {
        if (!view) return kDialogFailed;
        // Keeps the view through the title lookup and the whole run, in case the caller's
        // reference goes meanwhile.
        ObjectRef<IView> held(view);
        const std::string text = textOf(view, title);
        return replyFor("dialog", text, options, kDialogCancel, nullptr, presentDialog(view, text, options));
    }

    // Gives back an operation that either ends later, when a modeless dialog closes, or is already
    // completed on return. The caller receives the reference in both cases; null means that there
    // was no view or no operation could be set up.
    IAsyncOperation* runDialogAsync(IView* view, const IString* title, std::int32_t options) override
        TZ_REQUIRES(theMainThread) {
        if (!view) return nullptr;
        ObjectRef<IAsyncOperation> made = adoptRef(ZorvCreateAsyncOperation());
        // The control interface is needed to mark the start, so an operation without it is given
        // up.
        ObjectRef<IAsyncOperationControl> control =
            adoptRef(made ? tz::queryInterface<IAsyncOperationControl>(made.get()) : nullptr);
        if (!control) return nullptr;
        // A later call on the same builder replaces this reference.
        shown.assign(view); // kept while the dialog is up
        // Marked before the presenter runs, as the presenter could report the close before it
        // returns.
        control->setState(IAsyncOperation::kStarted);
        const std::string text = textOf(view, title);
        // With a window back end a modeless dialog stays up without a nested run; it ends when it closes.
        const ModelessDialogPresenter presenter = theModelessPresenter();
        // All three must hold: the caller asked not to block, a presenter is installed, and a real
        // GUI is there. Otherwise the reply is worked out at once below.
        if ((options & kNotBlocking) && presenter && !ZorvIsHeadlessGUI()) {
            // The callback owns its own reference, so the operation survives until the dialog
            // closes even if the caller has let go of it.
            ObjectRef<IAsyncOperation> pending(made.get());
            const auto closed = [pending](std::int32_t answer) {
                VariantData result;
                result.type = VariantData::kInt;
                result.intValue = answer;
                ZorvFinishAsyncOperation(pending.get(), result, IAsyncOperation::kCompleted, true);
            };
            // True means that the dialog is up and will report through the callback. On false the
            // code goes on to the immediate reply.
            if (presenter(*view, text, options, closed)) return made.detach();
        }
        VariantData result;
        result.type = VariantData::kInt;
        // No presentation is passed here, so the result is the script's reply or kDialogCancel.
        result.intValue = reply(text, options);
        ZorvFinishAsyncOperation(made.get(), result, IAsyncOperation::kCompleted, true);
        return made.detach();
    }

    // Builds the view from a theme form and runs it modally. The text comes from the given title,
    // else the view's own title, else the form name, so scripts can match a dialog that has no
    // title.
    std::int32_t runForm(const char* form, IUnknown* controller, const IString* title,
                         std::int32_t options) override TZ_REQUIRES(theMainThread) {
        ITheme* source = theme ? theme.get() : ZorvGetThemeManager().getCurrentTheme();
        if (!source || !form) return kDialogFailed;
        // The new view belongs to this call and is released when it ends, unless someone else has
        // retained it.
        ObjectRef<IView> view = adoptRef(source->createView(form, controller));
        if (!view) return kDialogFailed;
        std::string text = ZorvUtf8Of(title);
        if (text.empty()) text = textProperty(view.get(), kViewTitle);
        if (text.empty()) text = form;
        return replyFor("dialog", text, options, kDialogCancel, nullptr,
                        presentDialog(view.get(), text, options));
    }

    std::int32_t runParamDialog(const char* form, IUnknown* parameters, const IString* title,
                                std::int32_t options, std::int32_t formOptions) override
        TZ_REQUIRES(theMainThread) {
        // The parameters take the controller's place when the form is created, and the two sets of
        // option bits are merged.
        return runForm(form, parameters, title, options | formOptions);
    }

private:
    // Tries the given title, then the view's title, then its name. The result may still be empty.
    static std::string textOf(IView* view, const IString* title) {
        std::string text = ZorvUtf8Of(title);
        if (text.empty()) text = textProperty(view, kViewTitle);
        return text.empty() ? textProperty(view, kViewName) : text;
    }
    static std::int32_t reply(const std::string& text, std::int32_t options) TZ_REQUIRES(theMainThread) {
        return replyFor("dialog", text, options, kDialogCancel);
    }

    ObjectRef<ITheme> theme TZ_GUARDED_BY(theMainThread);
    ObjectRef<IUnknown> stringTable TZ_GUARDED_BY(theMainThread);
    ObjectRef<IView> shown TZ_GUARDED_BY(theMainThread);
};

// Runs one page of an option list without showing it: the reply comes from the script, or is
// kCancel.
class UserOptionDialog final : public Counted<IUserOptionDialog> {
public:
    void run(IUserOptionList* const* lists, std::int32_t count, std::int32_t current) override
        TZ_REQUIRES(theMainThread) {
        // current picks the list, not the page. The test against count also covers a count of
        // zero.
        if (!lists || current < 0 || current >= count || !lists[current]) return;
        ObjectRef<IUserOptionList> list(lists[current]);
        const std::int32_t pages = list->countOptions();
        const std::string wanted = ZorvUtf8Of(list->getLastSelected());
        ObjectRef<IUserOption> page;
        // Takes the page last selected, by name, and otherwise the first one that exists. The
        // first is kept while searching, so a remembered name that is gone still leaves a page.
        for (std::int32_t index = 0; index < pages; ++index) {
            IUserOption* candidate = list->getOption(index);
            if (!candidate) continue;
            if (!page) page.assign(candidate);
            if (!wanted.empty() && ZorvUtf8Of(candidate->getName()) == wanted) {
                page.assign(candidate);
                break;
            }
        }
        if (!page) return;
        const std::string name = ZorvUtf8Of(page->getName());
        const std::int32_t answer = replyFor("options", name, current, kCancel);
        page->opened();
        // Changes are applied only on an accepting reply and only if the page asks for it. closed
        // follows in each case, to match opened.
        if ((answer == kOkay || answer == kApplyThenCancel) && page->needsApply()) page->apply();
        page->closed();
        // Remembered even after a cancel, so the next run starts on the same page.
        list->setLastSelected(page->getName());
    }
};

// Collects the settings first, then run fills the paths, which stay readable until the next run.
class FileSelector final : public Counted<IFileSelector> {
public:
    void addFileType(const char* description, const char* extension) override TZ_REQUIRES(theMainThread) {
        // The order counts: the first type supplies the extension added when saving. Extensions
        // are given without the dot.
        types.push_back({description ? description : "", extension ? extension : ""});
    }
    void setFileName(const IString* name) override TZ_REQUIRES(theMainThread) { fileName = ZorvUtf8Of(name); }
    void setFolder(const char* path) override TZ_REQUIRES(theMainThread) { folder = path ? path : ""; }
    void setTitle(const char* text) override TZ_REQUIRES(theMainThread) { title = text ? text : ""; }

    bool run(std::int32_t mode) override TZ_REQUIRES(theMainThread) {
        // Cleared before anything can fail, so an unsuccessful run leaves no paths from an earlier
        // one.
        paths.clear();
        if (mode != kOpen && mode != kOpenMultiple && mode != kSave) return false;
        std::string answer;
        Presentation present;
        if (const FileSelectorPresenter presenter = theFileSelectorPresenter()) {
            // A copy of the settings, so setters called while the selector is up do not affect the
            // run in progress.
            FileSelectorRequest request{mode, folder, fileName, {}, title};
            for (const FileType& type : types)
                request.extensions.push_back(type.extension);
            // Joins the chosen paths into the one answer string that replyFor carries. A path that
            // itself holds a newline is left out, because it would be split in two below.
            present = [presenter, request](std::string& chosen) -> std::int32_t {
                std::vector<std::string> found;
                // Reported as a cancel, since the selector was shown and nothing was chosen.
                if (!presenter(request, found) || found.empty()) return kDialogCancel;
                // One path a line, as a scripted answer gives them.
                for (const std::string& path : found)
                    if (path.find('\n') == std::string::npos) chosen += (chosen.empty() ? "" : "\n") + path;
                return kDialogOkay;
            };
        }
        // An accepting reply without any text counts as a cancel.
        if (replyFor("fileSelector", fileName, mode, kDialogCancel, &answer, present) != kDialogOkay ||
            answer.empty())
            return false;
        // A multiple choice lists one path a line.
        std::size_t start = 0;
        // For "a\nb" the first pass takes "a" and sets start to 2, the second takes "b" up to the
        // end at 3 and sets start to 4, which ends the loop. Empty lines add nothing.
        while (start <= answer.size()) {
            const std::size_t end = std::min(answer.find('\n', start), answer.size());
            if (end > start) paths.push_back(answer.substr(start, end - start));
            // Opening one file and saving use only the first line.
            if (mode != kOpenMultiple) break;
            start = end + 1;
        }
        // Adds the first type's extension when the name lacks it: "mix" with "wav" becomes
        // "mix.wav". The length is compared first because a name shorter than the suffix would
        // make the subtraction wrap round.
        if (mode == kSave && !paths.empty() && !types.empty() && !types.front().extension.empty()) {
            const std::string suffix = "." + types.front().extension;
            std::string& path = paths.front();
            if (path.size() < suffix.size() ||
                path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
                path += suffix;
        }
        return !paths.empty();
    }
    std::int32_t countPaths() const override TZ_REQUIRES(theMainThread) {
        return static_cast<std::int32_t>(paths.size());
    }
    // The pointer belongs to the selector and is good only until the next run or the selector's
    // end. An index out of range gives null.
    const char* getPath(std::int32_t index) const override TZ_REQUIRES(theMainThread) {
        return index >= 0 && index < countPaths() ? paths[static_cast<std::size_t>(index)].c_str() : nullptr;
    }

private:
    struct FileType {
        std::string description;
        std::string extension;
    };
    std::vector<FileType> types TZ_GUARDED_BY(theMainThread);
    std::string fileName TZ_GUARDED_BY(theMainThread);
    std::string folder TZ_GUARDED_BY(theMainThread);
    std::string title TZ_GUARDED_BY(theMainThread);
    std::vector<std::string> paths TZ_GUARDED_BY(theMainThread);
};

} // namespace

// Replaces the former presenter, and an empty one removes it. A dialog already running keeps the
// copy it took.
void ZorvSetDialogPresenter(DialogPresenter presenter) {
    TZ_ASSERT_MAIN_THREAD();
    theDialogPresenter() = std::move(presenter);
}

void ZorvSetModelessDialogPresenter(ModelessDialogPresenter presenter) {
    TZ_ASSERT_MAIN_THREAD();
    theModelessPresenter() = std::move(presenter);
}

void ZorvSetFileSelectorPresenter(FileSelectorPresenter presenter) {
    TZ_ASSERT_MAIN_THREAD();
    theFileSelectorPresenter() = std::move(presenter);
}

IUnknown* ZorvCreateDialogBuilder() { return static_cast<IDialogBuilder*>(new DialogBuilder); }
IUnknown* ZorvCreateUserOptionDialog() { return static_cast<IUserOptionDialog*>(new UserOptionDialog); }
IUnknown* ZorvCreateFileSelector() { return static_cast<IFileSelector*>(new FileSelector); }

} // namespace tz

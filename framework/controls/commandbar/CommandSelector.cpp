/*
 * Lets the user search a list of commands grouped by category and pick one in a dialog that
 * doesn't block. The tree keeps, beside the displayed items, a parallel table of category and
 * command indexes, and the choice is nothing more than a focused position in that table. Each
 * refill rebuilds both, so a position is valid only until the next one and has to be looked up
 * again by category and name. When the dialog ends, a completion handler turns its answer and the
 * current choice into 0 or 1; the caller then reads the chosen command from the selector.
 */
#include "framework/controls/commandbar/CommandSelector.h"

#include "foundation/objects/async/AsyncOperation.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/commandbar/HostCommandList.h"
#include "framework/controls/listmodels/ListViewItem.h"
#include "platform/gui/services/Dialogs.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cctype>

namespace tz {

DEFINE_CLASS_ABSTRACT(CommandSelector, Component, "CommandSelector");

namespace {

std::string lowered(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // UTF-8 bytes above 127 become where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The filter must already be lower case, since only text is lowered here: "Undo" passed as it
// stands would match nothing. An empty filter matches everything.
bool contains(const std::string& text, const std::string& loweredFilter) {
    return loweredFilter.empty() || lowered(text).find(loweredFilter) != std::string::npos;
}

/** Command rows are indented below their category's row. */
constexpr const char* kIndent = "    ";

} // namespace

// ---- the tree --------------------------------------------------------------------------------------------

void CommandTreeModel::fill(const HostCommandList* list, const std::string& filter) {
    // Items and rows are cleared together and later grow in step, so that list row n is always
    // described by rows[n]. The focus goes too, because its old index could now land on a
    // different command.
    removeAll();
    rows.clear();
    focusRow = -1;
    if (list) {
        const std::string wanted = lowered(filter);
        for (std::int32_t c = 0; c < list->countCategories(); ++c) {
            const HostCommandList::Category& category = list->getCategory(c);
            const bool categoryMatches = contains(category.title, wanted);
            bool headed = false;
            for (std::size_t n = 0; n < category.commands.size(); ++n) {
                const CommandDescription& command = category.commands[n];
                // A matching category title admits all of its commands; otherwise a command has to
                // match by its display name or its name.
                if (!categoryMatches && !contains(command.getDisplayName(), wanted) &&
                    !contains(command.name, wanted))
                    continue;
                // The heading is added only with the first matching command, so a category without
                // matches leaves no row. If category 0 holds "Undo" and "Redo" and only "Redo"
                // matches, the rows are {0, -1} and {0, 1}: list row 1 stands for command 1.
                if (!headed) {
                    rows.push_back({c, -1});
                    addItem(makeRef<ListViewItem>(String::fromUTF8(category.title)).get());
                    headed = true;
                }
                rows.push_back({c, static_cast<std::int32_t>(n)});
                addItem(makeRef<ListViewItem>(String::fromUTF8(kIndent + command.getDisplayName())).get());
            }
        }
    }
    invalidateViews();
}

const CommandTreeModel::Row* CommandTreeModel::rowAt(std::int64_t row) const {
    if (row < 0 || row >= static_cast<std::int64_t>(rows.size())) return nullptr;
    return &rows[static_cast<std::size_t>(row)];
}

std::int64_t CommandTreeModel::findRow(const HostCommandList* list, const std::string& category,
                                       const std::string& name) const {
    if (!list) return -1;
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const Row& row = rows[n];
        // Rows hold bare indexes, so they are checked against the list passed in, which need not
        // be the one they were filled from. Category headings are skipped.
        if (row.command < 0 || row.category >= list->countCategories()) continue;
        const auto& commands = list->getCategory(row.category).commands;
        if (static_cast<std::size_t>(row.command) >= commands.size()) continue;
        const CommandDescription& command = commands[static_cast<std::size_t>(row.command)];
        if (command.category == category && command.name == name) return static_cast<std::int64_t>(n);
    }
    return -1;
}

bool CommandTreeModel::itemFocused(const ItemIndex& item) {
    TZ_ASSERT_MAIN_THREAD();
    const bool taken = ListViewModel::itemFocused(item);
    if (item.kind == ItemIndex::kRow) {
        const Row* row = rowAt(item.getRow());
        // Focusing a category heading or a row out of range clears the choice, so a command
        // focused earlier can't be confirmed by mistake.
        focusRow = row && row->command >= 0 ? item.getRow() : -1;
    }
    return taken;
}

// ---- the selector ----------------------------------------------------------------------------------------

CommandSelector::CommandSelector()
    : Implements(String("CommandSelector")), tree(makeRef<CommandTreeModel>()) {
    getParams().addString("searchString", kSearchTag);
    addObject("commandTree", static_cast<IItemModel*>(tree.get()));
}

CommandSelector::~CommandSelector() = default;

void CommandSelector::setCommands(HostCommandList* list) {
    TZ_ASSERT_MAIN_THREAD();
    commands.assign(list);
    refill();
}

std::string CommandSelector::searchText() const {
    const IParameter* search = findParameterByTag(kSearchTag);
    return search ? search->getValue().asString().toUTF8() : std::string();
}

void CommandSelector::refill() {
    // The choice survives a new filter while its row is still shown.
    std::string category;
    std::string name;
    CommandDescription current;
    // Must be read before the fill, which resets the focus and renumbers the rows.
    const bool had = getSelectedCommand(current) == kResultOk;
    if (had) {
        category = current.category;
        name = current.name;
    }
    tree->fill(commands.get(), searchText());
    // If the new filter hides the command, findRow gives -1 and the choice is gone; widening the
    // filter again does not bring it back.
    if (had) tree->setFocusRow(tree->findRow(commands.get(), category, name));
}

bool CommandSelector::paramChanged(IParameter* parameter) {
    TZ_ASSERT_MAIN_THREAD();
    if (parameter && parameter->getTag() == kSearchTag) refill();
    return true;
}

// A command that isn't shown also clears the previous choice, as the -1 from the search is stored
// as the focus.
bool CommandSelector::selectCommand(const std::string& category, const std::string& name) {
    const std::int64_t row = tree->findRow(commands.get(), category, name);
    tree->setFocusRow(row);
    return row >= 0;
}

tresult CommandSelector::getSelectedCommand(CommandDescription& out) const {
    TZ_ASSERT_MAIN_THREAD();
    const CommandTreeModel::Row* row = tree->rowAt(tree->getFocusRow());
    // Both indexes are checked again here because setFocusRow accepts any number. On failure, out
    // is left untouched.
    if (!commands || !row || row->command < 0 || row->category >= commands->countCategories())
        return kResultFailed;
    const auto& list = commands->getCategory(row->category).commands;
    if (static_cast<std::size_t>(row->command) >= list.size()) return kResultFailed;
    out = list[static_cast<std::size_t>(row->command)];
    return kResultOk;
}

IAsyncOperation* CommandSelector::runAsync(const CommandDescription& preset) {
    TZ_ASSERT_MAIN_THREAD();
    // Search text left from an earlier run could hide the preset, so the field is emptied and the
    // tree filled unfiltered before the preset is selected. An unknown preset starts the dialog
    // without a choice.
    if (IParameter* search = findParameterByTag(kSearchTag)) search->setValue(Variant(String()), false);
    tree->fill(commands.get(), std::string());
    selectCommand(preset.category, preset.name);

    ObjectRef<IView> view;
    if (ITheme* theme = getApplicationTheme())
        view = adoptRef(theme->createView(kFormName, static_cast<IScriptable*>(this)));
    if (!view) view = createView(UID()); // a bare dialog still lets a script answer
    ObjectRef<IDialogBuilder> builder = createDialogBuilder();
    if (!view || !builder) return nullptr;
    View::setTitle(view.get(), String(kTitle));
    ObjectRef<IAsyncOperation> dialog = adoptRef(builder->runDialogAsync(view.get(), nullptr, 0));
    if (!dialog) return nullptr;

    // The dialog answers kDialogOkay or not; ours is 0 only with a command chosen.
    ObjectRef<CommandSelector> self(this);
    // The method returns while the dialog is still open, so the handler's captured references keep
    // the selector, builder and view alive until it has run.
    ObjectRef<IAsyncCompletionHandler> handler =
        adoptRef(AsyncCompletionHandler::make([self, builder, view](IAsyncOperation* operation) {
            VariantData answer;
            operation->getResult(answer);
            const bool okay = operation->getState() == IAsyncOperation::kCompleted &&
                              answer.type == VariantData::kInt && answer.intValue == kDialogOkay;
            CommandDescription chosen;
            VariantData result;
            result.type = VariantData::kInt;
            // Confirming with no command focused, for example on a category heading, gives 1, just
            // as cancelling does.
            result.intValue = okay && self->getSelectedCommand(chosen) == kResultOk ? 0 : 1;
            operation->setResult(result);
        }));
    ObjectRef<IAsyncOperation> followUp;
    AsyncOperation::continueWith(dialog.get(), followUp, handler.get());
    // The caller receives the follow-up rather than the dialog's own operation, and detach hands
    // over the reference that it must release.
    return followUp.detach();
}

void registerCommandSelector() {
    // The static's initializer runs once, so repeated calls don't register the factory again.
    static const bool registered = [] {
        ZorvGetPlugInManager().registerFactory(CommandSelector::kClassID, []() -> IUnknown* {
            return static_cast<ICommandSelector*>(new CommandSelector);
        });
        return true;
    }();
    (void)registered;
}

} // namespace tz

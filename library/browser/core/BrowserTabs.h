// BrowserTabs: the tabs of a browser: its states in order and the current one, the "browserStates"
// list that shows them, how a tab records the views and applies itself to them again, and their link to
// the user settings.
#pragma once

#include "foundation/objects/collections/ObjectArray.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>

namespace tz {

class Attributes;
class Browser;
class BrowserModelBase;
class BrowserSettingsHook;
class BrowserState;
class IUnknown;
class String;

/** A part of its browser, which it reaches through the browser's public face. Main thread only. */
class BrowserTabs {
public:
    /** The most tabs loaded from the settings; more are dropped with a warning. */
    static constexpr std::int32_t kMaxStates = 256;

    explicit BrowserTabs(Browser& browser);
    /** For a clone of the browser: clones of other's tabs, the current one the clone of other's current. */
    BrowserTabs(Browser& browser, const BrowserTabs& other);
    BrowserTabs(const BrowserTabs&) = delete;
    BrowserTabs& operator=(const BrowserTabs&) = delete;
    /** Stores the tabs into the user settings and leaves them. */
    ~BrowserTabs();

    /** Appends a tab (retained); an unnamed one is named by its number. */
    void add(BrowserState* state);
    bool select(BrowserState* state);
    /** Records the views (view null: the active model's first) into state. */
    void store(BrowserState* state, IUnknown* view);
    /** Applies state to the views. */
    void restore(BrowserState* state);
    /** Applies the current tab when the active model has a view. */
    void restoreCurrent();
    void rename(const String& title);
    /** Moves the tab at from to to; false (nothing changed) for an index outside the tabs. */
    bool move(std::int64_t from, std::int64_t to);
    /** A new tab at the tree root, current and named by the root, after the current tab is recorded;
        nothing without a current tab. */
    void openRootTab();
    /** Closes the current tab and selects its neighbour; false while there is only one. */
    bool closeCurrent();
    /** The "browserStates" entries again, from the tabs in their order. */
    void refillList();
    /** Writes the tabs ("states", "stateIndex" with flag 0x4), "showThumbnails", "listViewType",
        "listMode" (flag 0x80) and the children's states ("childs"); true. */
    bool saveStates(Attributes& attributes);
    /** Reads them back with limits (only BrowserState objects, at most kMaxStates tabs, the index
        clamped) and makes a tab current; at least one tab exists afterwards. True. */
    bool loadStates(Attributes& attributes);

    /** Registers the settings hook with the user settings, which loads the tabs at once. */
    void attachSettings();
    /** Stores the tabs into the user settings and leaves them (the browser's terminate and destructor). */
    void detachSettings();
    /** The settings hook's two calls. */
    void restoreFromSettings();
    void storeToSettings();
    /** The attribute list of the section "Browser." + name of the user settings. */
    Attributes& getSettingsAttributes();
    /** "restoreState": the current tab applied, or the tabs loaded from the settings the first time. */
    void restoreRequested();
    /** The first view of a model was attached (restoreState is posted) or removed (the tab is recorded
        from it); only the active model's views count. */
    void onModelViewChanged(BrowserModelBase& model, IUnknown* view, bool attached);
    /** The active view went while the search results were shown (no automatic restore, no "Refresh"). */
    bool wereSearchResultsShown() const TZ_REQUIRES(theMainThread) { return searchResultsShown; }
    /** Hands the data target of the child "TabsDropTarget" to result's value face; nothing without one. */
    void answerDataTarget(IUnknown* result);

    BrowserState* getCurrent() const TZ_REQUIRES(theMainThread) { return current; }
    const ObjectArray& getStates() const TZ_REQUIRES(theMainThread) { return states; }
    bool isRestoring() const TZ_REQUIRES(theMainThread) { return restoring; }
    /** Marks a tab being applied (also around a refresh that applies it again); the previous mark. */
    bool markRestoring(bool on) TZ_REQUIRES(theMainThread) {
        const bool was = restoring;
        restoring = on;
        return was;
    }

private:
    /** The tabs' own part of saveStates and loadStates. */
    void saveTabs(Attributes& attributes) const TZ_REQUIRES(theMainThread);
    void loadTabs(Attributes& attributes) TZ_REQUIRES(theMainThread);
    /** Shows the folder of the node at path in the list (nothing when it resolves to no folder). */
    void listFolderOf(const char* path);

    Browser& browser;
    ObjectArray states TZ_GUARDED_BY(theMainThread);
    BrowserState* current TZ_GUARDED_BY(theMainThread) = nullptr; // one of states
    bool restoring TZ_GUARDED_BY(theMainThread) = false;
    ObjectRef<BrowserSettingsHook> settingsHook TZ_GUARDED_BY(theMainThread);
    bool statesRestored TZ_GUARDED_BY(theMainThread) = false;
    bool searchResultsShown TZ_GUARDED_BY(theMainThread) = false;
};

} // namespace tz

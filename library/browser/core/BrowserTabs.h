// BrowserTabs: the tabs of a browser: its states in order and the current one, the "browserStates"
// list that shows them, and how a tab records the views and applies itself to them again.
#pragma once

#include "foundation/objects/collections/ObjectArray.h"

#include <cstdint>

namespace tz {

class Browser;
class BrowserState;
class IUnknown;
class String;

/** A part of its browser, which it reaches as a friend. Main thread only. */
class BrowserTabs {
public:
    explicit BrowserTabs(Browser& browser);
    /** For a clone of the browser: clones of other's tabs, the current one the clone of other's current. */
    BrowserTabs(Browser& browser, const BrowserTabs& other);
    BrowserTabs(const BrowserTabs&) = delete;
    BrowserTabs& operator=(const BrowserTabs&) = delete;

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
    /** Closes the current tab and selects its neighbour; false while there is only one. */
    bool closeCurrent();
    /** The "browserStates" entries again, from the tabs in their order. */
    void refillList();

    BrowserState* getCurrent() const { return current; }
    const ObjectArray& getStates() const { return states; }
    bool isRestoring() const { return restoring; }
    /** Marks a tab being applied (also around a refresh that applies it again); the previous mark. */
    bool markRestoring(bool on) {
        const bool was = restoring;
        restoring = on;
        return was;
    }

private:
    Browser& browser;
    ObjectArray states;
    BrowserState* current = nullptr; // one of states
    bool restoring = false;
};

} // namespace tz

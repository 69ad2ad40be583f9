// The column list: columns in a vector, announcements through the signal handler.
#include "platform/gui/views/ColumnList.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Subject.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tz {
namespace {

// Keeps columns in a vector, where a column's index is its place in display order, and tells
// observers about changes. Calls that alter the list check their input first, change the state and
// only then send a message, so an observer reading the list back finds the new values; setData
// sends none. Observers are not stored here: the subject calls pass on to the signal handler under
// this object's address. The state has no lock, because it belongs to the main thread. Identifiers
// and titles pass the check below, which lets null through and leaves its meaning to the caller.
bool acceptable(const char* text) {
    return !text || (std::strlen(text) <= static_cast<std::size_t>(IColumnList::kMaxTextLength) &&
                     textcodec::isValidUtf8(text));
}

class ColumnList final : public Counted<IColumnList, ISubject> {
public:
    // Observers are registered under this object's address, so the registration has to end before
    // the address stops being valid.
    ~ColumnList() override { ZorvGetSignalHandler().cancelSubject(this); }

    std::int32_t countColumns() const override {
        TZ_ASSERT_MAIN_THREAD();
        return static_cast<std::int32_t>(columns.size());
    }

    std::int32_t addColumn(const char* identifier, const char* title, std::int32_t width,
                           std::int32_t minWidth) override {
        TZ_ASSERT_MAIN_THREAD();
        // The search for an equal identifier keeps identifiers unique, which findColumn relies on
        // when it answers the first match.
        if (!identifier || !*identifier || !acceptable(identifier) || !acceptable(title) ||
            countColumns() >= kMaxColumns || findColumn(identifier) >= 0)
            return -1;
        Column column;
        column.identifier = identifier;
        column.title = title ? title : "";
        // The least width is clamped first because it is the lower bound of the next clamp, and
        // std::clamp needs a lower bound no greater than the upper. A minWidth of -5 becomes 0;
        // with minWidth 50 a width of 20 becomes 50.
        column.minWidth = std::clamp(minWidth, 0, kMaxWidth);
        column.width = std::clamp(width, column.minWidth, kMaxWidth);
        columns.push_back(std::move(column));
        announce("changed");
        return countColumns() - 1;
    }

    bool removeColumn(std::int32_t index) override {
        TZ_ASSERT_MAIN_THREAD();
        if (!valid(index)) return false;
        columns.erase(columns.begin() + index);
        // The sort state follows the column, not the index. With sort column 3, removing column 1
        // makes it 2 and sends only "changed"; removing column 3 itself leaves no sort column and
        // sends "sortColumnChanged" first.
        if (sortColumn == index) {
            sortColumn = -1;
            announce("sortColumnChanged");
        } else if (sortColumn > index) {
            --sortColumn; // the same column, one place further left
        }
        announce("changed");
        return true;
    }

    std::int32_t findColumn(const char* identifier) const override {
        TZ_ASSERT_MAIN_THREAD();
        if (!identifier) return -1;
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i].identifier == identifier) return static_cast<std::int32_t>(i);
        return -1;
    }

    // The pointer leads into the stored string, so it must not be kept across adding or removing
    // columns.
    const char* getColumnID(std::int32_t index) const override {
        TZ_ASSERT_MAIN_THREAD();
        return valid(index) ? at(index).identifier.c_str() : nullptr;
    }
    const char* getTitle(std::int32_t index) const override {
        TZ_ASSERT_MAIN_THREAD();
        return valid(index) ? at(index).title.c_str() : nullptr;
    }

    bool setTitle(std::int32_t index, const char* title) override {
        TZ_ASSERT_MAIN_THREAD();
        if (!valid(index) || !acceptable(title)) return false;
        // A null title is stored as an empty one, so setting null on an untitled column counts as
        // no change.
        const std::string next = title ? title : "";
        if (at(index).title == next) return true;
        at(index).title = next;
        announce("changed");
        return true;
    }

    std::int32_t getWidth(std::int32_t index) const override {
        TZ_ASSERT_MAIN_THREAD();
        return valid(index) ? at(index).width : 0;
    }

    bool setWidth(std::int32_t index, std::int32_t width) override {
        TZ_ASSERT_MAIN_THREAD();
        if (!valid(index)) return false;
        // The comparison below uses the clamped width: a column already at its least width of 50
        // that is asked for 20 stays at 50, answers true and sends nothing.
        const std::int32_t next = std::clamp(width, at(index).minWidth, kMaxWidth);
        if (next == at(index).width) return true;
        at(index).width = next;
        announce("columnRectsChanged");
        return true;
    }

    std::int32_t getLeft(std::int32_t index) const override {
        TZ_ASSERT_MAIN_THREAD();
        if (!valid(index)) return 0;
        // With widths 100, 50 and 80, index 2 gives 150. Index 0 gives 0, the same answer as an
        // invalid index.
        std::int32_t left = 0; // at most kMaxColumns × kMaxWidth: no overflow
        for (std::int32_t i = 0; i < index; ++i)
            left += at(i).width;
        return left;
    }

    IUnknown* getData(std::int32_t index) const override {
        TZ_ASSERT_MAIN_THREAD();
        return valid(index) ? at(index).data.get() : nullptr;
    }

    bool setData(std::int32_t index, IUnknown* object) override {
        TZ_ASSERT_MAIN_THREAD();
        if (!valid(index)) return false;
        at(index).data.assign(object);
        return true;
    }

    std::int32_t getSortColumn() const override {
        TZ_ASSERT_MAIN_THREAD();
        return sortColumn;
    }
    bool isSortDescending() const override {
        TZ_ASSERT_MAIN_THREAD();
        return descending;
    }

    bool setSortColumn(std::int32_t index, bool down) override {
        TZ_ASSERT_MAIN_THREAD();
        if (index != -1 && !valid(index)) return false;
        // Without a sort column the direction has no meaning, so it is reset before the
        // comparison; clearing twice, with whatever direction, then announces at most once.
        if (index == -1) down = false;
        if (index == sortColumn && down == descending) return true;
        sortColumn = index;
        descending = down;
        announce("sortColumnChanged");
        return true;
    }

    // ISubject
    void addObserver(IObserver* observer) override { ZorvGetSignalHandler().addObserver(this, observer); }
    void removeObserver(IObserver* observer) override {
        ZorvGetSignalHandler().removeObserver(this, observer);
    }
    void signal(IMessage& message) override { ZorvGetSignalHandler().signal(this, message); }
    void deferSignal(IMessage* message) override { ZorvGetSignalHandler().deferSignal(this, message); }

private:
    struct Column {
        std::string identifier;
        std::string title;
        std::int32_t width = 0;
        std::int32_t minWidth = 0;
        ObjectRef<IUnknown> data;
    };

    // Guards the index for the accessors below, which do no check of their own; call it before
    // at().
    bool valid(std::int32_t index) const TZ_REQUIRES(theMainThread) {
        return index >= 0 && index < countColumns();
    }
    Column& at(std::int32_t index) TZ_REQUIRES(theMainThread) {
        return columns[static_cast<std::size_t>(index)];
    }
    const Column& at(std::int32_t index) const TZ_REQUIRES(theMainThread) {
        return columns[static_cast<std::size_t>(index)];
    }

    void announce(const char* id) {
        // The new message comes with a reference that adoptRef takes over, so it is released when
        // this method returns. If none could be made, the change stands unannounced.
        ObjectRef<IMessage> message = adoptRef(ZorvCreateMessage(id));
        if (message) ZorvGetSignalHandler().signal(this, *message);
    }

    std::vector<Column> columns TZ_GUARDED_BY(theMainThread);
    // Either -1 or the index of an existing column; removeColumn keeps it so when columns shift.
    std::int32_t sortColumn TZ_GUARDED_BY(theMainThread) = -1;
    bool descending TZ_GUARDED_BY(theMainThread) = false;
};

} // namespace

IColumnList* ZorvCreateColumnList() {
    TZ_ASSERT_MAIN_THREAD();
    return new ColumnList;
}

} // namespace tz

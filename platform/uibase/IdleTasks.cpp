#include "platform/uibase/IdleTasks.h"

#include "platform/system/threads/MainThread.h"

#include <algorithm>

namespace tz {

bool IdleTaskList::add(IIdleTask* task) {
    TZ_ASSERT_MAIN_THREAD();
    if (!task || std::find(tasks.begin(), tasks.end(), task) != tasks.end()) return false;
    tasks.push_back(task);
    return true;
}

bool IdleTaskList::remove(IIdleTask* task) {
    TZ_ASSERT_MAIN_THREAD();
    auto found = std::find(tasks.begin(), tasks.end(), task);
    if (!task || found == tasks.end()) return false;
    if (depth > 0)
        *found = nullptr; // the pass under way skips it; the list shrinks after the pass
    else
        tasks.erase(found);
    return true;
}

std::int32_t IdleTaskList::count() const {
    TZ_ASSERT_MAIN_THREAD();
    return static_cast<std::int32_t>(
        std::count_if(tasks.begin(), tasks.end(), [](IIdleTask* t) { return t; }));
}

std::int64_t IdleTaskList::earliestDue() const {
    TZ_ASSERT_MAIN_THREAD();
    std::int64_t due = IIdleTask::kNeverDue;
    for (const IIdleTask* task : tasks)
        if (task) due = std::min(due, task->getNextDue());
    return due;
}

void IdleTaskList::runPass() {
    ++depth;
    // Only the tasks there when the pass began; one removed meanwhile is null.
    const std::size_t begun = tasks.size();
    for (std::size_t i = 0; i < begun; ++i)
        if (IIdleTask* task = tasks[i]) task->onIdle();
    if (--depth == 0) tasks.erase(std::remove(tasks.begin(), tasks.end(), nullptr), tasks.end());
}

void IdleTaskList::clear() {
    std::fill(tasks.begin(), tasks.end(), nullptr);
    if (depth == 0) tasks.clear();
}

IdleTaskList& ZorvGetIdleTasks() {
    // Never destroyed: tasks leave it from destructors of other statics at exit.
    static IdleTaskList* list = new IdleTaskList;
    return *list;
}

} // namespace tz

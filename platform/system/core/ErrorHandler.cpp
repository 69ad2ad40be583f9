#include "platform/system/core/ErrorHandler.h"

#include "platform/base/ObjectRef.h"
#include "platform/base/ThreadAnnotations.h"

#include <vector>

namespace tz {

namespace {

class ErrorHandler final : public IErrorHandler {
public:
    bool reportError(IUnknown* event) override {
        if (!event) return false;
        ObjectRef<IUnknown> held(event);
        MutexLock lock(mutex);
        errors.push_back(std::move(held));
        return true;
    }

    std::int32_t countErrors() const override {
        MutexLock lock(mutex);
        return static_cast<std::int32_t>(errors.size());
    }

    IUnknown* getCurrentError() const override {
        MutexLock lock(mutex);
        return errors.empty() ? nullptr : ObjectRef<IUnknown>(errors.back()).detach();
    }

    IUnknown* getError(std::int32_t index) const override {
        MutexLock lock(mutex);
        if (index < 0 || static_cast<std::size_t>(index) >= errors.size()) return nullptr;
        return ObjectRef<IUnknown>(errors[static_cast<std::size_t>(index)]).detach();
    }

    void clearErrors() override {
        std::vector<ObjectRef<IUnknown>> dropped;
        {
            MutexLock lock(mutex);
            dropped.swap(errors);
        }
        // Released outside the lock: an event's destructor may report again.
    }

private:
    mutable Mutex mutex;
    std::vector<ObjectRef<IUnknown>> errors TZ_GUARDED_BY(mutex);
};

} // namespace

IErrorHandler& ZorvGetErrorHandler() {
    // Never destroyed: errors may be reported while other statics end.
    static ErrorHandler& handler = *new ErrorHandler;
    return handler;
}

} // namespace tz

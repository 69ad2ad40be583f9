// Counted: the reference count and queryInterface that the platform's objects share.
#pragma once

#include "platform/base/Unknown.h"

#include <atomic>
#include <cstdint>

namespace tz {

/** An object made with plain new, counted from 1 and deleted when the count drops to 0. The count is
    atomic, so references may be taken and given back on any thread.

    queryInterface answers IUnknown and Face with the Face, each of MoreFaces with that face, always
    retained; anything else (or a null out) with kNoInterface and null. An object that answers other
    identifiers, or answers only at times, overrides queryInterface and falls back to this one. */
template <class Face, class... MoreFaces>
class Counted : public Face, public MoreFaces... {
public:
    Counted() = default;
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;

    tresult queryInterface(const UID& iid, void** out) override {
        if (!out) return kNoInterface;
        *out = faceFor(iid);
        if (!*out) return kNoInterface;
        retain();
        return kResultOk;
    }
    std::int32_t retain() override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    std::int32_t release() override {
        const std::int32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~Counted() = default;

    /** The count at this moment; another thread may change it right after. */
    std::int32_t referenceCount() const { return count_.load(std::memory_order_relaxed); }

private:
    void* faceFor(const UID& iid) {
        if (iid == IUnknown::iid || iid == Face::iid) return static_cast<Face*>(this);
        void* face = nullptr; // the first of MoreFaces with that identifier, if any
        ((face = face || iid != MoreFaces::iid ? face : static_cast<MoreFaces*>(this)), ...);
        return face;
    }

    std::atomic<std::int32_t> count_{1};
};

} // namespace tz

// Counted: the reference count and queryInterface that the platform's objects share; Uncounted for objects
// whose owner keeps them; the face list both answer from.
#pragma once

#include "platform/base/Unknown.h"

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace tz {

/** The declarative face list: which identifiers a face answers, which listed face answers first, and how
    a class derives from a list in which one face extends another. */
namespace faces {

/** Face answers its identifier, and its second one when it has one. */
template <class Face>
constexpr bool answers(const UID& iid) {
    if constexpr (requires { Face::iid2; })
        return iid == Face::iid || iid == Face::iid2;
    else
        return iid == Face::iid;
}

/** The first of Faces that answers iid, as that face of object (no reference added); null when none. */
template <class... Faces, class Self>
void* find(Self* object, const UID& iid) {
    void* face = nullptr;
    (void)((answers<Faces>(iid) && (face = static_cast<Faces*>(object)) != nullptr) || ...);
    return face;
}

/** Whether another of Faces derives from Face, so Face is reached through it. */
template <class Face, class... Faces>
inline constexpr bool kCovered = (... || (!std::is_same_v<Face, Faces> && std::is_base_of_v<Face, Faces>));

/** Face as a base, or nothing when another listed face brings it already (a face listed beside the
    face that extends it, as IStream beside IMemoryStream). */
template <class Face, bool covered>
class Brings : public Face {
protected:
    ~Brings() = default;
};
template <class Face>
class Brings<Face, true> {
protected:
    ~Brings() = default;
};

/** The base that brings Face out of the list Faces. */
template <class Face, class... Faces>
using Inherit = Brings<Face, kCovered<Face, Faces...>>;

} // namespace faces

/** An object made with plain new, counted from 1 and deleted when the count drops to 0. The count is
    atomic, so references may be taken and given back on any thread.

    queryInterface answers IUnknown and Face with the Face, each of MoreFaces with that face (the first
    listed face that answers an identifier wins), always retained; anything else (or a null out) with
    kNoInterface and null. A face with a second identifier (iid2) answers to both; a face listed beside
    one that extends it is reached through that one. An object that answers other identifiers, or answers
    only at times, overrides queryInterface and falls back to this one. */
template <class Face, class... MoreFaces>
class Counted : public faces::Inherit<Face, Face, MoreFaces...>,
                public faces::Inherit<MoreFaces, Face, MoreFaces...>... {
public:
    Counted() = default;
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;

    tresult queryInterface(const UID& iid, void** out) override {
        if (!out) return kNoInterface;
        *out = iid == IUnknown::iid ? static_cast<Face*>(this) : faces::find<Face, MoreFaces...>(this, iid);
        if (!*out) return kNoInterface;
        retain();
        return kResultOk;
    }
    std::int32_t retain() override { return references.fetch_add(1, std::memory_order_relaxed) + 1; }
    std::int32_t release() override {
        const std::int32_t left = references.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~Counted() = default;

    /** The count at this moment; another thread may change it right after. */
    std::int32_t referenceCount() const { return references.load(std::memory_order_relaxed); }

private:
    std::atomic<std::int32_t> references{1};
};

/** An object whose owner keeps it alive (embedded in the owner, on the caller's stack, or static):
    retain and release count nothing and answer 1. queryInterface answers like Counted's, with no
    reference to give back. */
template <class Face, class... MoreFaces>
class Uncounted : public faces::Inherit<Face, Face, MoreFaces...>,
                  public faces::Inherit<MoreFaces, Face, MoreFaces...>... {
public:
    constexpr Uncounted() = default;
    Uncounted(const Uncounted&) = delete;
    Uncounted& operator=(const Uncounted&) = delete;

    tresult queryInterface(const UID& iid, void** out) override {
        if (!out) return kNoInterface;
        *out = iid == IUnknown::iid ? static_cast<Face*>(this) : faces::find<Face, MoreFaces...>(this, iid);
        return *out ? kResultOk : kNoInterface;
    }
    std::int32_t retain() override { return 1; }
    std::int32_t release() override { return 1; }

protected:
    ~Uncounted() = default;
};

} // namespace tz

// MeterLevelParam and the blocks it is kept in.
#include "audio/displays/meters/MeterLevelParam.h"

#include "foundation/objects/core/ClassDescription.h"
#include "platform/base/Sanitizers.h"
#include "platform/base/ThreadAnnotations.h"

#include <cstdlib>
#include <new>
#include <vector>

#if defined(TZ_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#define TZ_POISON(place, size) ASAN_POISON_MEMORY_REGION(place, size)
#define TZ_UNPOISON(place, size) ASAN_UNPOISON_MEMORY_REGION(place, size)
#else
#define TZ_POISON(place, size) ((void)(place), (void)(size))
#define TZ_UNPOISON(place, size) ((void)(place), (void)(size))
#endif

namespace tz {

namespace {

// Places start on cache lines: a level parameter then spans as few lines as its size allows.
constexpr std::size_t kAlignment = 64;
constexpr std::size_t kChunkBytes = 64 * 1024;

} // namespace

struct MeterBlocks::State {
    /** What a place given back holds until it is taken again. */
    struct FreePlace {
        FreePlace* next;
    };

    Mutex lock;
    FreePlace* freed TZ_GUARDED_BY(lock) = nullptr; // the last place given back first: it is the warmest
    char* next TZ_GUARDED_BY(lock) = nullptr;       // the unused rest of the newest chunk
    char* end TZ_GUARDED_BY(lock) = nullptr;
    std::int64_t inUse TZ_GUARDED_BY(lock) = 0;
    std::vector<char*> chunks TZ_GUARDED_BY(lock);
};

MeterBlocks::MeterBlocks(std::size_t placeSize)
    : size((placeSize + kAlignment - 1) / kAlignment * kAlignment), state(new State) {}

MeterBlocks& MeterBlocks::of(std::size_t placeSize) {
    // Few sizes ask (a parameter, a model): a short list, never shrunk.
    static Mutex lock;
    static std::vector<MeterBlocks*>* all TZ_PT_GUARDED_BY(lock) = new std::vector<MeterBlocks*>;
    const std::size_t rounded = (placeSize + kAlignment - 1) / kAlignment * kAlignment;
    MutexLock hold(lock);
    for (MeterBlocks* blocks : *all)
        if (blocks->size == rounded) return *blocks;
    all->push_back(new MeterBlocks(rounded));
    return *all->back();
}

void* MeterBlocks::take() {
    MutexLock hold(state->lock);
    if (State::FreePlace* place = state->freed) {
        TZ_UNPOISON(place, sizeof(State::FreePlace));
        state->freed = place->next;
        TZ_UNPOISON(place, size);
        ++state->inUse;
        return place;
    }
    if (state->next == state->end) {
        const std::size_t places = kChunkBytes / size > 0 ? kChunkBytes / size : 1;
        auto* chunk = static_cast<char*>(std::aligned_alloc(kAlignment, places * size));
        if (!chunk) throw std::bad_alloc();
        state->chunks.push_back(chunk);
        state->next = chunk;
        state->end = chunk + places * size;
    }
    void* place = state->next;
    state->next += size;
    ++state->inUse;
    return place;
}

void MeterBlocks::give(void* place) {
    if (!place) return;
    MutexLock hold(state->lock);
    auto* freed = static_cast<State::FreePlace*>(place);
    freed->next = state->freed;
    state->freed = freed;
    --state->inUse;
    TZ_POISON(place, size);
}

std::int64_t MeterBlocks::placesInUse() const {
    MutexLock hold(state->lock);
    return state->inUse;
}

// Sanitizer builds keep every object on the heap, where leaks and stale uses of each are still seen.
void* takeMeterPlace(std::size_t size, std::size_t classSize) {
#if defined(TZ_ADDRESS_SANITIZER)
    (void)classSize;
    return RefCounted::operator new(size);
#else
    // A subclass of another size is kept as every counted object is.
    if (size != classSize) return RefCounted::operator new(size);
    return MeterBlocks::of(classSize).take();
#endif
}

void giveMeterPlace(void* place, std::size_t size, std::size_t classSize) {
#if defined(TZ_ADDRESS_SANITIZER)
    (void)size;
    (void)classSize;
    RefCounted::operator delete(place);
#else
    if (size != classSize) {
        RefCounted::operator delete(place);
        return;
    }
    MeterBlocks::of(classSize).give(place);
#endif
}

// ---- MeterLevelParam -------------------------------------------------------------------------------------

DEFINE_CLASS(MeterLevelParam, FloatParam, "MeterLevelParam");

MeterLevelParam::MeterLevelParam(const MutableCString& name) : FloatParam(name) {}

MeterLevelParam::MeterLevelParam(const FloatParam& other) : FloatParam(other) {}

MeterLevelParam::MeterLevelParam(const MeterLevelParam& other) : FloatParam(other) {}

MeterLevelParam::~MeterLevelParam() { detachMirror(); }

Object* MeterLevelParam::clone() const { return new MeterLevelParam(*this); }

bool MeterLevelParam::mayBeHeard() const {
    return (getController() && hasFlag(kNotifyController)) || hasFlag(kSignalAlways | kZadavuState) ||
           hasSignalsKept();
}

bool MeterLevelParam::attachMirror(MeterLevelMirrors& mirrors, std::int32_t at) {
    if (home == &mirrors && slot == at) return true;
    detachMirror();
    if (mayBeHeard() || at < 0 || at >= MeterLevelMirrors::kSlots) return false;
    if (getDoubleMin() != mirrors.minimum || getDoubleMax() != mirrors.maximum) {
        // The newest range wins: a model installs its parameters again after its range changes, and those
        // still kept with the old one come back with the new.
        for (MeterLevelParam* other : mirrors.param)
            if (other && other != this) other->detachMirror();
        mirrors.minimum = getDoubleMin();
        mirrors.maximum = getDoubleMax();
    }
    if (MeterLevelParam* before = mirrors.param[at]) before->detachMirror();
    home = &mirrors;
    slot = at;
    mirrors.param[at] = this;
    mirrors.value[at] = getDoubleValue();
    return true;
}

void MeterLevelParam::detachMirror() {
    if (!home) return;
    home->param[slot] = nullptr;
    home = nullptr;
}

void MeterLevelParam::updateMirror() {
    if (!home) return;
    if (getDoubleMin() != home->minimum || getDoubleMax() != home->maximum) {
        // A range of its own: kept on alone, else written by its own rules from now on.
        if (home->anyUsedBut(slot)) {
            detachMirror();
            return;
        }
        home->minimum = getDoubleMin();
        home->maximum = getDoubleMax();
    }
    home->value[slot] = getDoubleValue();
}

bool MeterLevelParam::changeLevel(double number) {
    if (!changeExactDouble(number)) return false;
    updateMirror();
    return true;
}

// Every way to a new value or range passes here (FloatParam's own setters, stepping and text all end in
// setValue, and a range changes through setMin, setMax or setRange), so a mirror never lags; whatever could
// make a change heard leaves the mirror first.
void MeterLevelParam::setValue(const Variant& number, bool update) {
    FloatParam::setValue(number, update);
    updateMirror();
}

void MeterLevelParam::setMin(const Variant& number) {
    FloatParam::setMin(number);
    updateMirror();
}

void MeterLevelParam::setMax(const Variant& number) {
    FloatParam::setMax(number);
    updateMirror();
}

void MeterLevelParam::setRange(double min, double max) {
    FloatParam::setRange(min, max);
    updateMirror();
}

void MeterLevelParam::setFlag(std::uint32_t mask, bool state) {
    FloatParam::setFlag(mask, state);
    if (home && mayBeHeard()) detachMirror();
}

void MeterLevelParam::connect(IParamListener* controller, std::int32_t tag) {
    FloatParam::connect(controller, tag);
    if (home && mayBeHeard()) detachMirror();
}

void MeterLevelParam::addObserver(IObserver* observer) {
    detachMirror();
    FloatParam::addObserver(observer);
}

void MeterLevelParam::deferSignal(IMessage* message) {
    detachMirror();
    FloatParam::deferSignal(message);
}

void* MeterLevelParam::operator new(std::size_t size) {
    return takeMeterPlace(size, sizeof(MeterLevelParam));
}

void MeterLevelParam::operator delete(void* place, std::size_t size) {
    giveMeterPlace(place, size, sizeof(MeterLevelParam));
}

} // namespace tz

// What the transfer thread posts to the object that started a transfer: progress or the end.
#pragma once

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Subject.h"
#include "platform/system/threads/SignalHandler.h"

#include <cstdint>
#include <cstdlib>

namespace tz::net {

/** Only the object it is posted to receives it, and that never asks for its identifier or arguments; those
    of a made message stand behind it when there is one. */
class TransferTick final : public Counted<IMessage> {
public:
    /** id tells the poster's transfers apart. */
    explicit TransferTick(bool done, std::int64_t id = 0) : done(done), id(id) {
        made.adopt(ZorvCreateMessage(done ? "transferDone" : "progress"));
    }
    const MutableCString& getID() const override {
        if (!made) std::abort();
        return made->getID();
    }
    std::int32_t getArgCount() const override { return 0; }
    const Variant& getArg(std::int32_t index) const override {
        if (!made) std::abort();
        return made->getArg(index);
    }

    const bool done;
    const std::int64_t id;

private:
    ObjectRef<IMessage> made;
};

} // namespace tz::net

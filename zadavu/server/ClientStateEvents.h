// ClientStateEvents: a client's "Synchronize" read as its document's events come, for a server root to apply
// without making a list of it, and what takes such a state once it is read whole.
#pragma once

#include "foundation/objects/core/String.h"
#include "zadavu/server/SyncState.h"

#include <cstdint>
#include <cstring>

namespace tz {

class ServerComponent;
class ServerRootComponent;

/** A client's state as its document's events come (StateEvents), with the top-level "id" and "url" texts
    (the last of each counts, as in a list made of it). */
class ClientStateEvents final : public IJsonHandler {
public:
    ClientStateEvents(ServerComponent& root, const char* clientOptions) : state(root, clientOptions) {}
    virtual ~ClientStateEvents() = default;

    bool beginObject(const char* key) override { return ++depth, state.beginObject(key); }
    bool endObject() override { return --depth, state.endObject(); }
    bool beginArray(const char* key) override { return ++depth, state.beginArray(key); }
    bool endArray() override { return --depth, state.endArray(); }
    bool setValue(const char* key, const VariantData& data) override {
        if (depth == 1 && key && (std::strcmp(key, "id") == 0 || std::strcmp(key, "url") == 0)) {
            String text;
            const Variant value = Variant::borrowing(data);
            if (value.isString()) value.toString(text);
            (key[0] == 'i' ? name : url) = text;
        }
        return state.setValue(key, data);
    }
    bool wantsText(const char* key) override {
        return (depth == 1 && key && (std::strcmp(key, "id") == 0 || std::strcmp(key, "url") == 0)) ||
               state.wantsText(key);
    }

    /** What takes a client's state read whole: the root; none (another component of the tree passes it
        over, and an unknown target is reported); or, when it turned out to be another message or for a
        target that is no component, the message made into a list. */
    enum class Target : std::uint8_t { root, none, list };
    /** The target of the state read, looked up from root (its resolveTarget). */
    Target targetIn(ServerRootComponent& root) const;

    syncstate::StateEvents state;
    String name;
    String url;

private:
    std::int32_t depth = 0;
};

} // namespace tz

// How the network library makes the messages it sends with arguments: the object library's messages
// carry the framework's values, which this layer cannot build, so the layer above installs a maker.
#pragma once

#include "platform/base/Subject.h"
#include "platform/base/VariantData.h"

#include <cstdint>

namespace tz {

/** A new message (count 1) with the identifier and count arguments (integers and floats only), or null. */
using NetMessageMaker = IMessage* (*)(const char* id, const VariantData* arguments, std::int32_t count);

/** Installs the maker; null removes it. Without one, messages come from ZorvCreateMessage, without
    arguments. */
void ZorvSetNetMessageMaker(NetMessageMaker maker);
IMessage* ZorvCreateNetMessage(const char* id, const VariantData* arguments = nullptr,
                               std::int32_t count = 0);

} // namespace tz

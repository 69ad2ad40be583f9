// A message known by its name, for tests of what a queue or a subject delivers.
#pragma once

#include "platform/base/Counted.h"
#include "platform/base/Subject.h"

#include <cstdlib>
#include <string>
#include <utility>

namespace tz::test {

/** A message known by its name (the platform never reads identifiers, so asking stops the program). */
class NamedMessage : public Counted<IMessage> {
public:
    explicit NamedMessage(std::string name) : name(std::move(name)) {}
    const MutableCString& getID() const override { std::abort(); }
    std::int32_t getArgCount() const override { return 0; }
    const Variant& getArg(std::int32_t) const override { std::abort(); }

    const std::string name;
};

} // namespace tz::test

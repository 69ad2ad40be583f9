// Writing back a state that another writer may have stored meanwhile: only what changed goes over it.
#pragma once

namespace tz {

class Attributes;

/** Writes into destination the entries of current that differ from before (every one when before is null),
    going into the nested lists destination holds too; a nested list destination lacks is written whole. A
    state that another writer stored since before was taken keeps what this one did not change. */
void writeAttributeChanges(Attributes& destination, const Attributes& current, const Attributes* before);

} // namespace tz

// The counts of changes that the memos of path lookups and value reports compare on every change a client
// sends, side by side in one cache line of their own: after the processor ran other programs, the checks
// of a change find them all in one line.
#pragma once

#include <atomic>
#include <cstdint>

namespace tz {

/** Each grows, on any thread, whenever what it counts changes, and starts at 1, so that 0 can stand for
    "never worked out". Each is read and grown only through the class named beside it. */
struct alignas(64) ChangeCounts {
    std::atomic<std::uint64_t> shape{1};          ///< ObjectNode::getShapeCount
    std::atomic<std::uint64_t> parameterNames{1}; ///< Parameter::getNameChangeCount
    std::atomic<std::uint64_t> parameterEnds{1};  ///< Parameter::getEndCount
    std::atomic<std::uint64_t> parameterLists{1}; ///< ParamContainer::getLookupStamp, with the names
    std::atomic<std::uint64_t> conditions{1};     ///< UniversalComponent::getConditionChangeCount
    std::atomic<std::uint64_t> clientGroups{1};   ///< ServerClientTable::getGroupChangeCount
};

inline constinit ChangeCounts changeCounts;

} // namespace tz

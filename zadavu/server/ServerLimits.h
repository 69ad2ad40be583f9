// ServerLimits: what one peer may make a server root do — its subscriptions and its share of the main
// thread for the messages it sends. A plain record, so that a program's options can fill it.
#pragma once

#include <cstdint>

namespace tz {

struct ServerLimits {
    /** Subscriptions one link, and all links from one peer address, may hold at once. A program subscribes
        once for each control panel it has open on this host (one, or a master and its cascaded devices: a
        few), so a link needs a handful; an address holds at most 8 links (TransportOptions::linksPerAddress),
        programs on one machine or behind one router, which 32 serve. Every subscription costs a Synchronize
        and a send of every change; the bounds keep one peer from making the server work for thousands. */
    std::int32_t subscriptionsPerLink = 8;
    std::int32_t subscriptionsPerAddress = 32;
    /** A message over a link is timed, the time charged to the link's address (all its links, and its
        senders that are no client, together); what an address spent goes off at decodingSharePercent of
        the time passing (its share of the main thread), and while it has spent more than
        decodingAllowanceMs its messages are dropped unread (its links' reading held meanwhile, and what
        they read as the hold ends, which waited in their sockets, dropped too). A real client's largest
        message, its state of the whole tree, is far below; an address that floods messages which inflate
        gets its share and no more, and what it queued meanwhile is dropped at little cost once it stops.
        Percent from 1 to 100; the allowance in ms, at least 0. */
    std::int32_t decodingSharePercent = 10;
    std::int32_t decodingAllowanceMs = 1000;
};

} // namespace tz

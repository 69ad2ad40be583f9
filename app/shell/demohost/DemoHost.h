// The stand-alone demo host: the demo served over the network route, with no window and no single-instance
// lock, so that any client, ours or another, can be pointed at it. It listens on 127.0.0.1 unless told
// otherwise, prints where it serves, and ends cleanly on SIGINT, SIGTERM and SIGHUP.
#pragma once

namespace tz {

struct DemoHostOptions;

/** Registers the formats and the demo's class, starts the network route with options, serves the demo
    until SIGINT, SIGTERM or SIGHUP and answers the exit code: 0 after a signal, 2 when it cannot listen
    where it was told, 1 when the route or the demo does not start. Its first lines on the standard output
    give the TCP address and port and the UDP discovery port; the warning that the link is neither
    authenticated nor encrypted, and who can reach it, goes to the standard error. Main thread; call it
    before any other thread starts (the signals are taken by one thread). */
int runDemoHost(const DemoHostOptions& options);

} // namespace tz

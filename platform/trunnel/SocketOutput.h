// What the system tells of the output a TCP socket holds.
#pragma once

namespace tz::trunnel {

/** Whether the output the TCP socket fd holds moves again only once its peer reads: none of it is in flight
    and the peer's window is closed (the system probes it without data). False while an acknowledgement
    may be on its way or the window has room, and where the system does not tell the peer's window
    (kernels before 5.4). */
bool socketOutputWaitsForPeer(int fd);

} // namespace tz::trunnel

// The switch that lets the network library's report lines reach the debug output: off, a normal run prints
// none of them (peers coming and going, packets refused), and a developer asks for them.
#pragma once

namespace tz {

/** The environment variable that shows the network library's report lines on the debug output ("Trunnel:"
    and the text); unset, empty or "0", they are not printed. */
inline constexpr const char* kNetworkReportsVariable = "ZADAVU_NETWORK_REPORTS";

/** Whether the switch is on now. */
bool networkReportsWanted();
/** Makes the network library's report function print its lines only while the switch is on (every program
    that joins the network calls it before the network starts). */
void filterNetworkReports();

} // namespace tz

/*
 * Installs a report function that reads the environment variable afresh for each line, so a change
 * takes effect at the next one.
 */
#include "zadavu/protocol/NetworkReports.h"

#include "platform/system/core/DebugOutput.h"
#include "platform/trunnel/NetworkManager.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace tz {

bool networkReportsWanted() {
    const char* wanted = std::getenv(kNetworkReportsVariable);
    // Compared whole: "0" is off, but "00" or "no" is on.
    return wanted && *wanted && std::string_view(wanted) != "0";
}

void filterNetworkReports() {
    UCSetReportFunction([](const char* text) {
        if (!networkReportsWanted()) return;
        std::string line = "Trunnel:";
        line += text ? text : "";
        line += "\n";
        ZorvDebugPrintCString(line.c_str());
    });
}

} // namespace tz

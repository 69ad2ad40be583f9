// A stand-in for the uninstaller in the launcher's end-to-end test: writes its arguments and working
// folder, one per line, to the descriptor named by UNINSTALL_REPORT_FD, which the test reads; then, when
// UNINSTALL_GATE_FD names one, stays until that descriptor reaches its end.
#include <unistd.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* descriptor = std::getenv("UNINSTALL_REPORT_FD");
    if (!descriptor) return 2;
    std::string report = "arguments " + std::to_string(argc - 1) + "\n";
    for (int i = 0; i < argc; ++i)
        report += std::string("argv ") + argv[i] + "\n";
    char folder[8192];
    report += std::string("folder ") + (::getcwd(folder, sizeof folder) ? folder : "?") + "\n";
    const int out = std::atoi(descriptor);
    if (::write(out, report.data(), report.size()) != static_cast<ssize_t>(report.size())) return 3;
    if (const char* gate = std::getenv("UNINSTALL_GATE_FD")) {
        char byte;
        while (::read(std::atoi(gate), &byte, 1) > 0) {
        }
    }
    return 0;
}

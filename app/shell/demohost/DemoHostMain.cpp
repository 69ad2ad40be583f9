// zadavu-demohost: the demo host as a program of its own (see DemoHost.h).
#include "app/shell/demohost/DemoHost.h"
#include "app/shell/demohost/DemoHostOptions.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    using namespace tz;
    std::vector<std::string_view> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    DemoHostOptions options;
    std::string error;
    if (!parseDemoHostArguments(arguments, options, error)) {
        std::fprintf(stderr, "zadavu-demohost: %s\n%s", error.c_str(), demoHostUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(demoHostUsage(), stdout);
        return 0;
    }
    return runDemoHost(options);
}

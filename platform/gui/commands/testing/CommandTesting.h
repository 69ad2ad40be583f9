// Test helpers of the command library: a recording command handler and a fresh command table.
#pragma once

#include "platform/base/Counted.h"
#include "platform/gui/commands/CommandTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tz::test {

/** A handler that takes the categories it is given, answers as told and notes every call as
    "<name>:<category>/<command>" with " check" for check-only requests. */
class RecordingCommandHandler final : public Uncounted<ICommandHandler> {
public:
    RecordingCommandHandler(std::string name, std::vector<std::string>& log,
                            std::vector<std::string> categories, bool answer = true)
        : name(std::move(name)), log(log), categories(std::move(categories)), answer(answer) {}
    virtual ~RecordingCommandHandler() = default;

    bool checkCommandCategory(const CommandRequest& command) override {
        for (const std::string& category : categories)
            if (category == command.getCategory()) return true;
        return false;
    }
    bool interpretCommand(const CommandRequest& command) override {
        log.push_back(name + ":" + command.getCategory() + "/" + command.getName() +
                      (command.checkOnly ? " check" : ""));
        if (onCommand) onCommand(command);
        return answer;
    }

    std::function<void(const CommandRequest&)> onCommand;

private:
    std::string name;
    std::vector<std::string>& log;
    std::vector<std::string> categories;
    bool answer;
};

/** A description of category and name with nothing else. */
inline CommandDescription commandOf(const char* category, const char* name) {
    CommandDescription description;
    description.category = category;
    description.name = name;
    return description;
}

/** Every test starts and ends with an empty process-wide command table. */
class CommandTableTest : public ::testing::Test {
protected:
    void SetUp() override { table.reset(); }
    void TearDown() override { table.reset(); }

    ICommandTable& table = ZorvGetCommandTable();
};

} // namespace tz::test

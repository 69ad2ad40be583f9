// What the file node tests share: a temporary folder with the trash inside it, locations in it, the titles
// of listed nodes, a menu that writes down its entries, and ears on the file-system channel.
#pragma once

#include "foundation/objects/collections/Container.h"
#include "foundation/objects/core/SimpleInterfaceObject.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/storage/url/Url.h"
#include "library/browser/files/tasks/tests/TaskTesting.h"
#include "library/browser/nodes/BrowserNode.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/packages/testing/Environment.h"
#include "platform/uibase/Menus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz::test {

inline std::vector<std::string> titlesOf(const Container& list) {
    std::vector<std::string> out;
    for (Object* item : list)
        out.push_back(static_cast<BrowserNode*>(item)->getTitle().toUTF8());
    return out;
}

/** Writes down entry titles ("-" for a separator) and answers hasCommandItem from them. */
class RecordingMenu : public SimpleInterfaceObject<IContextMenu> {
public:
    explicit RecordingMenu(const char* name) : name(name ? name : "") {}
    tresult addCommandItem(const char* title, const char* category, const char* command,
                           ICommandHandler*) override {
        items.emplace_back(title);
        commands.push_back(std::string(category) + "/" + command);
        return kResultOk;
    }
    tresult addSeparator() override {
        items.emplace_back("-");
        commands.emplace_back("-");
        return kResultOk;
    }
    bool hasCommandItem(const char* category, const char* command) const override {
        const std::string wanted = std::string(category) + "/" + command;
        for (const std::string& entry : commands)
            if (entry == wanted) return true;
        return false;
    }
    void setContextName(const char* text) override { name = text; }
    const char* getContextName() const override { return name.c_str(); }

    std::vector<std::string> items;
    std::vector<std::string> commands;
    std::string name;
};

/** Hears "Zorv.FileSystem": "<message> <POSIX path>". */
class FileSystemEars : public Object {
public:
    FileSystemEars() { subscription.subscribe(); }
    ~FileSystemEars() override { subscription.unsubscribe(); }
    void notify(ISubject*, IMessage& message) override {
        std::string path;
        if (message.getArgCount() > 0)
            if (auto* url = unknown_cast<Url>(message.getArg(0).asUnknown())) {
                char buffer[4096];
                if (url->toPosixPath(buffer, sizeof buffer)) path = buffer;
            }
        heard.push_back(std::string(message.getID().str()) + " " + path);
    }
    std::vector<std::string> heard;

private:
    NamedSubscription subscription{"Zorv.FileSystem", this};
};

/** A temporary folder whose "data" folder holds the trash, and locations in it. */
class NodeFixture : public IndicatorFixture {
protected:
    void SetUp() override {
        IndicatorFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        folder.makeFolder("data");
    }

    Url fileAt(const std::string& name) const {
        return Url(String::fromUTF8("file://" + folder.at(name)), IUrl::kFile);
    }
    Url dir(const std::string& name) const {
        return Url(String::fromUTF8("file://" + folder.at(name)), IUrl::kFolder);
    }

    TemporaryFolder folder;
    ScopedEnvironment dataHome{"XDG_DATA_HOME", folder.at("data").c_str()};
};

} // namespace tz::test

// Test helpers of the channel views: a concrete channel, a root that records what would go to the host,
// an observer that logs messages, and a small mirrored mixer of groups and channels.
#pragma once

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/IParamListener.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/views/ChannelComponent.h"
#include "zadavu/views/ChannelGroupComponent.h"

#include <string>
#include <utility>
#include <vector>

namespace tz::test {

/** The host's tags of the channel's select and name parameters. */
constexpr std::int32_t kSelectedTag = 7;
constexpr std::int32_t kLabelTag = 3;

/** A channel as the application makes one: "selected" and "label" bound by tag. Notes what it found
    initialized when it was bound. */
class TestChannel : public ChannelComponent {
public:
    explicit TestChannel(const String& name = String(), bool bindName = true) : ChannelComponent(name) {
        getParams().addParam("selected", kSelectedTag);
        getParams().addString("label", kLabelTag);
        bindsName = bindName;
    }
    TestChannel(const TestChannel& other) = default;

    Object* clone() const override { return new TestChannel(*this); }
    void bindChannelParameters(IUnknown* context) override {
        TZ_ASSERT_MAIN_THREAD();
        bindContext = context;
        setSelectParam(findParameterByTag(kSelectedTag));
        if (bindsName) setNameParam(findParameterByTag(kLabelTag));
        selectFlagsAtBind = getSelectParam()->hasFlag(IParameter::kNotifyController);
        childrenInitializedAtBind = childInitialized;
    }
    tresult initialize(IUnknown* context) override { return ChannelComponent::initialize(context); }

    IParameter* selected() const { return findParameterByTag(kSelectedTag); }
    IParameter* label() const { return findParameterByTag(kLabelTag); }

    bool bindsName = true;
    IUnknown* bindContext = nullptr;
    bool selectFlagsAtBind = true;
    bool childrenInitializedAtBind = true;
    bool childInitialized = false;
};

/** A child that tells its channel when it is initialized. */
class InitProbe : public Component {
public:
    explicit InitProbe(TestChannel& owner) : Component(String("probe")), owner(owner) {}
    tresult initialize(IUnknown* context) override {
        owner.childInitialized = true;
        return Component::initialize(context);
    }
    TestChannel& owner;
};

/** Records what the tree hands its root controller: the parameters' names and values. */
class HostRecorder : public Implements<Object, IParamListener> {
public:
    bool paramChanged(IParameter* parameter) override {
        sent.emplace_back(parameter->getName().str(), parameter->getValue().asInt());
        return true;
    }
    void paramEditing(IParameter*, bool) override {}
    std::vector<std::pair<std::string, std::int32_t>> sent;
};

/** The client root: the parameter changes of the tree end up in its recorder. */
class HostRoot : public ZadavuComponent {
public:
    HostRoot() : ZadavuComponent(String()) {}
    IParamListener* getZadavuController() const override { return recorder.get(); }
    ObjectRef<HostRecorder> recorder = makeRef<HostRecorder>();
};

/** Logs the identifiers (and the first argument as an integer, when there is one) of the messages it is
    told. */
class MessageLog : public Object {
public:
    void notify(ISubject*, IMessage& message) override {
        std::string entry = message.getID().str();
        if (message.getArgCount() > 0 && message.getArg(0).isNumeric())
            entry += " " + std::to_string(message.getArg(0).asInt());
        entries.push_back(entry);
    }
    std::vector<std::string> entries;
};

/** A root with channel groups: {group name, number of channels}, in order; channels named "ch0" .... */
struct MixerTree {
    ObjectRef<HostRoot> root = makeRef<HostRoot>();
    std::vector<ChannelGroupComponent*> groups;
    std::vector<TestChannel*> channels; // every channel, group by group

    explicit MixerTree(const std::vector<std::pair<const char*, int>>& layout) {
        for (const auto& [name, count] : layout) {
            auto group = makeRef<ChannelGroupComponent>(String(name));
            for (int i = 0; i < count; ++i) {
                auto channel = makeRef<TestChannel>(String(("ch" + std::to_string(i)).c_str()));
                channels.push_back(channel.get());
                group->addChild(channel.detach());
            }
            groups.push_back(group.get());
            root->addChild(group.detach());
        }
    }
    ~MixerTree() { root->terminate(); }
    TestChannel& channel(std::size_t index) const { return *channels.at(index); }
};

} // namespace tz::test

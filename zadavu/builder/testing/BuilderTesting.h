// Test helpers of the component builders: model documents written from text and loaded, and trees told
// as short texts so that a whole build can be compared at once.
#pragma once

#include "foundation/objects/collections/ObjectNode.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/components/Component.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "zadavu/model/ComponentModel.h"

#include <string>
#include <vector>

namespace tz::test {

/** A component-model document with the root's attributes and the given content. */
inline std::string modelDocument(const std::string& content, const std::string& rootAttributes = "") {
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<uc:ComponentModel xmlns:uc="urn:tz:zadavu:component-model")") +
           (rootAttributes.empty() ? "" : " " + rootAttributes) + ">\n" + content +
           "\n</uc:ComponentModel>\n";
}

/** A model loaded from a document written into a temporary folder. */
class ModelOnDisk {
public:
    ObjectRef<ComponentModel> model = makeRef<ComponentModel>();

    /** Writes the document and loads it into model; false when loading fails. */
    bool load(const std::string& content, const std::string& rootAttributes = "") {
        folder.write("model.xml", modelDocument(content, rootAttributes));
        Url url;
        url.fromPosixPath(folder.at("model.xml").c_str(), IUrl::kFile);
        return model->load(url);
    }

private:
    TemporaryFolder folder;
};

/** The names of the node's children in order. */
inline std::vector<std::string> childNames(const IObjectNode& node) {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < node.countChildren(); ++i)
        names.push_back(node.getChild(i)->getName().toUTF8());
    return names;
}

/** The node's subtree below it as "a,b(c,d)": names in order, children in brackets. */
inline std::string describeChildren(const IObjectNode& node) {
    std::string text;
    for (std::int32_t i = 0; i < node.countChildren(); ++i) {
        const IObjectNode& child = *node.getChild(i);
        if (i > 0) text += ",";
        text += child.getName().toUTF8();
        if (child.countChildren() > 0) text += "(" + describeChildren(child) + ")";
    }
    return text;
}

/** The number of nodes below node (node itself not counted). */
inline std::int64_t countDescendants(const IObjectNode& node) {
    std::int64_t count = 0;
    for (std::int32_t i = 0; i < node.countChildren(); ++i)
        count += 1 + countDescendants(*node.getChild(i));
    return count;
}

/** The components at or below component whose contents wait to be built; only built components are
    walked, so counting builds nothing. */
inline std::int64_t countWaitingComponents(const Component& component) {
    if (component.hasDeferredContents()) return 1;
    std::int64_t count = 0;
    for (std::int32_t i = 0; i < component.countChildren(); ++i)
        if (const Component* child = Component::cast(component.getChild(i)))
            count += countWaitingComponents(*child);
    return count;
}

} // namespace tz::test

// Fuzz target: XML documents read into a tree; the tree is walked, cloned and written, and what it wrote
// must read back.
#include "foundation/objects/text/StringList.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/files/XmlTree.h"
#include "fuzz/FuzzSupport.h"
#include "platform/base/ObjectRef.h"

#include <cstdlib>
#include <limits>
#include <vector>

namespace {

using namespace tz;

/** Reads every name, attribute and child text below node, as scripts would. */
void walkNode(const XmlNode& node) {
    if (const StringDictionary* attributes = node.getAttributes())
        for (std::int32_t i = 0; i < attributes->countEntries(); ++i) {
            const String key(const_cast<IString*>(attributes->getKeyAt(i)), false);
            node.getAttribute(key).toUTF8();
        }
    String path;
    node.getPath(path);
    for (std::int32_t i = 0; i < node.countChildren(); ++i) {
        auto* child = static_cast<const XmlNode*>(node.getChild(i));
        node.getChildText(child->getName());
        walkNode(*child);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tz::fuzz::silenceDebugOutput();
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return 0;
    std::vector<std::uint8_t> copy(data, data + size);
    MemoryStream input(copy.empty() ? nullptr : copy.data(), static_cast<std::int32_t>(copy.size()));
    ObjectRef<XmlTree> tree;
    tree = makeRef<XmlTree>();
    tree->setRoot(nullptr);
    if (!tree->loadFromStream(*input.asStream()) || !tree->getRoot()) return 0;
    walkNode(*tree->getRoot());

    ObjectRef<Object> copied;
    copied.adopt(tree->getRoot()->clone());
    MemoryStream output;
    if (!tree->saveToStream(*output.asStream())) std::abort(); // a tree that was read can be written
    output.seek(0, IStream::kSeekSet);
    ObjectRef<XmlTree> again;
    again = makeRef<XmlTree>();
    if (!again->loadFromStream(*output.asStream())) std::abort(); // and what was written can be read
    return 0;
}

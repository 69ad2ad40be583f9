// Fuzz target: command bar documents (the user's bar, the settings folder's and the built-in one). The
// input is read into a model that already holds a bar: a refused document must leave that bar as it was;
// a read one is saved, and what was saved must read again and save to the same bytes, or the next start
// would lose the user's bar.
#include "framework/controls/commandbar/CommandBarModel.h"
#include "fuzz/FuzzSupport.h"
#include "platform/base/ObjectRef.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace tz;

constexpr char kKnownBar[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<CommandBarModel revision="2">
	<CommandBar.Group title="Known" color="FF102030" revision="1">
		<CommandBar.Button type="Button" color="FF405060" command.category="Edit" command.name="Undo" title="Undo"/>
	</CommandBar.Group>
</CommandBarModel>
)";

std::vector<std::uint8_t> saved(const CommandBarModel& model) {
    const ObjectRef<fuzz::BytesStream> stream = makeRef<fuzz::BytesStream>();
    if (!model.saveToStream(*stream)) std::abort(); // a memory stream never fails
    return stream->bytes;
}

/** Reads every item the way the bar view and the component do. */
void walkItems(const CommandBarItem* item, int depth) {
    if (!item || depth > CommandBarModel::kMaxDepth + 1) std::abort(); // the reader's depth limit held
    (void)item->getType();
    (void)item->getText("title");
    (void)item->getInteger("color");
    (void)item->getInteger("flags");
    (void)item->getText("revision");
    for (std::int32_t n = 0; n < item->countChildren(); ++n) {
        const CommandBarItem* child = item->getChild(n);
        if (child->getParentItem() != item) std::abort();
        walkItems(child, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::silenceDebugOutput();
    const ObjectRef<CommandBarModel> model = makeRef<CommandBarModel>();
    {
        const ObjectRef<fuzz::BytesStream> known = makeRef<fuzz::BytesStream>(
            reinterpret_cast<const std::uint8_t*>(kKnownBar), sizeof(kKnownBar) - 1);
        if (!model->loadFromStream(*known)) std::abort();
    }
    const std::vector<std::uint8_t> before = saved(*model);

    // The input in a block of its own, so reading past it is caught.
    const ObjectRef<fuzz::BytesStream> input = makeRef<fuzz::BytesStream>(data, size);
    if (!model->loadFromStream(*input)) {
        if (saved(*model) != before) std::abort(); // a refused document changed the bar
        return 0;
    }
    if (model->countItems() > CommandBarModel::kMaxItems + 1) std::abort();
    walkItems(model->getRoot(), 0);

    const std::vector<std::uint8_t> first = saved(*model);
    const ObjectRef<CommandBarModel> again = makeRef<CommandBarModel>();
    const ObjectRef<fuzz::BytesStream> written = makeRef<fuzz::BytesStream>(first.data(), first.size());
    if (!again->loadFromStream(*written)) std::abort(); // what we write, we must read
    if (saved(*again) != first) std::abort();           // and a second save keeps it
    return 0;
}

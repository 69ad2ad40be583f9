// What the store dialogs of the preset component use: the forms and their options, the value list that
// receives the known sub folders, and the collection of those sub folders.
#pragma once

#include "foundation/objects/collections/ArrayBox.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/Variant.h"
#include "platform/gui/services/Dialogs.h"

#include <cstdint>
#include <vector>

namespace tz {

class IPresetMediator;

/** The simple dialog ("Name", tag 0), and the full one ("Name", "Description", "Subfolder",
    "subfolderList") that the themes offer; both run with the modeless-dialog options and the two option
    bits of the store dialogs. */
inline constexpr const char* kSimpleStoreForm = "StorePresetDialog";
inline constexpr const char* kFullStoreForm = "Zorv/StorePresetDialog";
/** The store dialogs run modeless, in the forms' style. */
inline constexpr std::int32_t kStoreDialogOptions =
    IDialogBuilder::kModelessDialog | IDialogBuilder::kFormStyle;

/** A growable array of values: count, get, append (growing to the larger of count + 1 and one and a half
    times its room), set and remove; an index outside the array reads empty and changes nothing. Answers
    IArrayObject and kSecondIID. */
class VariantList : public Implements<Object, IArrayObject> {
public:
    static constexpr UID kSecondIID{0x0EF8F85A, 0x8254, 0x4466, 0xA5, 0x2F, 0x5F,
                                    0x64,       0x4E,   0x73,   0x28, 0x2E};

    tresult queryInterface(const UID& iid, void** out) override;

    std::int32_t count() const { return static_cast<std::int32_t>(values.size()); }
    void get(std::int32_t index, Variant& out) const { (void)getArrayElement(out, index); }

    std::int32_t getArrayLength() const override { return count(); }
    bool getArrayElement(Variant& out, std::int32_t index) const override;
    /** False, nothing added, when memory runs out. */
    bool addArrayElement(const Variant& value) override;
    bool setArrayElement(std::int32_t index, const Variant& value) override;
    /** The later values move down. */
    bool removeArrayElement(std::int32_t index) override;

private:
    std::vector<Variant> values;
};

/** Fills list with the sub folders the preset manager knows for the mediator's kind. Main thread. */
void collectKnownSubFolders(VariantList& list, IPresetMediator* mediator);

} // namespace tz

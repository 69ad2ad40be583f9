// Renaming one preset through the rename dialog: the name is taken when the manager knows a preset of the
// kind by it or its file would land on another file; the rename itself is the manager's.
#pragma once

#include "foundation/objects/core/String.h"
#include "library/browser/sorting/Renamer.h"
#include "platform/base/ObjectRef.h"

namespace tz {

class IPreset;

/** Record "PresetRenamer" (parent Renamer, not made by name). Main thread; lives for one command. */
class PresetRenamer : public Renamer {
    DECLARE_CLASS(PresetRenamer, Renamer)
public:
    /** Holds preset (retained); name is the one the dialog starts with. The warning for a taken name is
        "A preset with this name already exists.". */
    PresetRenamer(IPreset& preset, const String& name);
    ~PresetRenamer() override;

    /** The manager's presetExists for the preset's kind, or another file where the renamed one would go. */
    bool nameExists(const String& name) override;
    /** The manager's renamePreset. */
    bool applyName(const String& name) override;
    /** A name with nothing legal left for a file name. */
    bool nameRefused(const String& name) override;

    IPreset& getPreset() const { return *preset; }

private:
    ObjectRef<IPreset> preset;
};

/** Renames preset to typed, made a unique preset name of its kind, as an edit in place does: a name with
    nothing legal left for a file name, or a preset whose file is gone, renames nothing. True when the
    manager renamed it. Main thread. */
bool renamePresetUniquely(IPreset& preset, const String& typed);

} // namespace tz

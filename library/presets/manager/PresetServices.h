// The preset services the colour picker reaches through IPresetServices, as the preset library provides them.
#pragma once

#include "framework/controls/colorpicker/PresetServices.h"

namespace tz {

/** registerPresetHandler makes a simple preset handler for the type (sub folder: the title) and registers
    it, once per extension; no preset component exists yet, so createPresetComponent answers null and
    getCurrentPreset false. Main thread. */
class PresetServices final : public IPresetServices {
public:
    virtual ~PresetServices() = default;

    Component* createPresetComponent(IPresetMediator& mediator, const String& fileTypeText) override;
    bool getCurrentPreset(Component& presetComponent, Url& location) override;
    void registerPresetHandler(const FileType& type, const String& title, const String& category,
                               const String& name) override;
};

/** What the start-up hooks of the preset system do, in their order: the preset classes; the manager and the
    registry ("PresetSystem"); scripts as mediators and the export converter ("PresetComponent"); these
    services; the package and collection handlers and the manager's converters. Main thread. */
void startPresetSystem();

/** Installs the process-wide services with setPresetServices; start-up calls it before the custom colour
    palette is first made. Main thread. */
void installPresetServices();

} // namespace tz

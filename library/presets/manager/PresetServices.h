// The preset services the colour picker reaches through IPresetServices, as the preset library provides them.
#pragma once

#include "framework/controls/colorpicker/PresetServices.h"

namespace tz {

/** How the preset component library, which lies above this one, makes its components: handed over by its
    start-up call. */
struct PresetComponentFactory {
    /** A new component (the caller's reference) working for mediator with options 0 and mimeType. */
    Component* (*create)(IPresetMediator& mediator, const String& mimeType) = nullptr;
    /** The current preset's location of a component it made; false when there is none. */
    bool (*currentPreset)(Component& component, Url& location) = nullptr;
};
/** Installs the factory (empty: none). Main thread. */
void setPresetComponentFactory(const PresetComponentFactory& factory);

/** registerPresetHandler makes a simple preset handler for the type (sub folder: the title) that loads and
    saves, registers it, once per extension, and brings the manager's index (when it has one) in line;
    createPresetComponent and getCurrentPreset answer through the component factory, null and false without
    one. Main thread. */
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

/** Attaches an index kept in memory to the manager (made when missing), so that a kind's presets are
    listed and its names known; it scans nothing now: each kind is indexed from its own folders when first
    asked about (PresetIndexFilling::kKindWhenAsked). Nothing when one is attached. Start-up calls it.
    Main thread. */
void startPresetIndex();

/** Installs the process-wide services with setPresetServices; start-up calls it before the custom colour
    palette is first made. Main thread. */
void installPresetServices();

} // namespace tz

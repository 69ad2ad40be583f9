// What the colour picker and its palettes use of the preset system besides the mediator face
// (IPresetMediator.h): the start-up hook through which the preset library supplies its preset component and
// handler registry (nothing is filled before it exists).
#pragma once

#include "foundation/objects/core/String.h"
#include "foundation/storage/files/IPreset.h"
#include "foundation/storage/files/IPresetMediator.h"
#include "platform/base/Unknown.h"

namespace tz {

class Attributes;
class Component;
class FileType;
class Url;

/** The preset system's services, installed at start-up by the preset library. Main thread only. */
class IPresetServices {
public:
    /** A new preset component "Presets" (count 1) working for mediator, with fileTypeText as its file type
        text, its counter cleared and an empty title; null when none can be made. */
    virtual Component* createPresetComponent(IPresetMediator& mediator, const String& fileTypeText) = 0;
    /** The location of the preset that presetComponent stored or restored last; false when there is none. */
    virtual bool getCurrentPreset(Component& presetComponent, Url& location) = 0;
    /** Registers a simple preset handler for files of type. */
    virtual void registerPresetHandler(const FileType& type, const String& title, const String& category,
                                       const String& name) = 0;

protected:
    ~IPresetServices() = default;
};

/** Installs the services (not owned; null removes them). Main thread only. */
void setPresetServices(IPresetServices* services);
/** The installed services, or null. */
IPresetServices* getPresetServices();

} // namespace tz

/*
 * Edits the levels of one colour scheme live: a parameter change arrives in paramChanged, goes
 * straight into the scheme and out as a "levelChanged" message, while changes made elsewhere come
 * back through notify and syncFromScheme. The baseline in savedLevels is taken by snapshot on
 * construction, opening and apply; needsApply compares the parameters with it and closed writes it
 * back. The combined luminance folds luminance and inversion into one value and has to be kept in
 * step with both. The syncing flag stops the page from reacting to scheme messages caused by its
 * own guarded writes.
 */
#include "framework/application/options/ColorSchemeOption.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "foundation/storage/values/Formatters.h"
#include "framework/application/components/ConfigurationComponent.h"
#include "framework/application/parameters/AliasParam.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/services/ColorSchemes.h"
#include "platform/system/plugins/PlugInManager.h"

#include <cstring>

namespace tz {

namespace {

BEGIN_TRANSLATIONS(UserOption::kTranslationScope);
TranslatedString generalText("General");
TranslatedString appearanceText("Appearance");
END_TRANSLATIONS;

// Shared by the page name, the lookup in the service and the settings section of the host aliases,
// which have to agree on the scheme.
constexpr const char* kSchemeName = "Main";

String pageTitle() {
    String title(generalText.get());
    title.append(String::lineEnd(0));
    title.append(appearanceText.get());
    return title;
}

String pageName() {
    String name("ColorSchemeOption");
    name.append(String(kSchemeName));
    return name;
}

// createInstance hands over a reference, which adoptRef takes so that the service is released on
// return. A failed call and a null result both give a null scheme, so users of the member test it
// first.
IColorScheme* findScheme() {
    IColorSchemes* made = nullptr;
    if (ZorvGetPlugInManager().createInstance(kColorSchemesClass, IColorSchemes::iid,
                                              reinterpret_cast<void**>(&made)) != kResultOk ||
        !made)
        return nullptr;
    ObjectRef<IColorSchemes> service = adoptRef(made);
    return service->getScheme(kSchemeName, true);
}

// Wraps a percent formatter in a bipolar one. Null is accepted so that the result of addFloat can
// be passed in unchecked.
void useBipolarPercent(IParameter* parameter) {
    if (!parameter) return;
    ObjectRef<IFormatter> percent = makeRef<PercentFormatter>(false);
    ObjectRef<IFormatter> bipolar = makeRef<BipolarFormatter>(percent.get());
    parameter->setFormatter(bipolar.get());
}

bool isName(const IParameter& parameter, const char* name) {
    return parameter.getName() == MutableCString(name);
}

// A class without behaviour of its own, kept so stored page lists that name it still resolve.
class ColorSchemePresetOption : public UserOption {
    DECLARE_CLASS(ColorSchemePresetOption, UserOption)
};

} // namespace

// savedLevels is indexed in this order, and closed treats the last entry differently, so
// kMainSchemeDependent has to stay at the end.
const std::array<const char*, ColorSchemeOption::kLevelCount> ColorSchemeOption::kLevelNames = {
    kHueLevel, kSaturationLevel, kLuminanceLevel, kContrastLevel, kColorInversion, kMainSchemeDependent};

DEFINE_CLASS_ABSTRACT(ColorSchemeOption, UserOption, "ColorSchemeOption");
CLASS_INITIALIZER(ColorSchemeOption) =
    ClassDescription::Initializer(ColorSchemeOption::typeInfo).classNamespace("Zorv").registerClass();
DEFINE_CLASS_ABSTRACT(MainColorSchemeOption, ColorSchemeOption, "MainColorSchemeOption");
CLASS_INITIALIZER(MainColorSchemeOption) =
    ClassDescription::Initializer(MainColorSchemeOption::typeInfo).classNamespace("Zorv").registerClass();
DEFINE_CLASS_ABSTRACT(ColorSchemePresetOption, UserOption, "ColorSchemePresetOption");
CLASS_INITIALIZER(ColorSchemePresetOption) =
    ClassDescription::Initializer(ColorSchemePresetOption::typeInfo).classNamespace("Zorv").registerClass();

ColorSchemeOption::ColorSchemeOption() : UserOption(pageName(), pageTitle()) {
    setFormName("Zorv/ColorSchemeOption");
    scheme.assign(findScheme());
    if (scheme) tz::addObserver(scheme.get(), static_cast<IObserver*>(this));

    ParamContainer& params = getParams();
    // paramChanged tells the tagged parameters apart by tag and those with tag 0 by name, so a
    // further level with tag 0 also needs an entry in the name list there.
    params.addInteger(0, 360, kHueLevel, 0);
    params.addParam(kColorInversion, kInversionTag);
    params.addParam(kMainSchemeDependent, 0);
    useBipolarPercent(params.addFloat(-1.0, 1.0, kSaturationLevel, 0));
    useBipolarPercent(params.addFloat(-1.0, 1.0, kLuminanceLevel, kLuminanceTag));
    useBipolarPercent(params.addFloat(-1.0, 1.0, kContrastLevel, 0));
    IParameter* combined = params.addFloat(0.0, 1.0, kCombinedLuminance, kCombinedLuminanceTag);
    if (combined) {
        // 0.25 stands for normalised luminance 0.5 without inversion: 0.5 * 0.5 + 0.
        combined->setDefault(Variant(0.25));
        combined->setValue(Variant(0.25), false);
    }
    useBipolarPercent(combined);

    MutableCString section("GUI.ColorSchemes.");
    section.makeWritable();
    section.append(kSchemeName);
    static constexpr const char* kAliases[][2] = {{"hostAppLuminance", kCombinedLuminance},
                                                  {"hostAppSaturation", kSaturationLevel},
                                                  {"hostAppHue", kHueLevel}};
    // The originals are looked up by name, so the parameters above must exist first. hostAliases
    // keeps just the aliases that the configuration component accepted, because the destructor
    // removes and releases exactly these.
    for (const auto& alias : kAliases) {
        auto* made = new AliasParam(MutableCString(alias[0]));
        made->setOriginal(level(alias[1]));
        ObjectRef<IParameter> held(static_cast<IParameter*>(made));
        if (ConfigurationComponent::addParameter(section.str(), alias[0], made)) hostAliases.push_back(held);
    }
    // A virtual call in a constructor does not reach derived overrides, so this runs the
    // syncFromScheme of this class.
    snapshot();
}

// An alias gives up the container's count only when remove reports that it was bound; the
// references in hostAliases go afterwards, with the members.
ColorSchemeOption::~ColorSchemeOption() {
    if (scheme) tz::removeObserver(scheme.get(), static_cast<IObserver*>(this));
    // A later page binds the same keys: an alias of this page must not stay bound to them.
    if (ConfigurationComponent* configuration = ConfigurationComponent::peekInstance())
        for (const ObjectRef<IParameter>& alias : hostAliases)
            if (configuration->getParams().remove(alias.get())) alias->release(); // the container's count
}

IParameter* ColorSchemeOption::level(const char* name) const { return getParams().findParameter(name); }

void ColorSchemeOption::sendLevelChanged(const char* name, float value) {
    Message changed(MutableCString("levelChanged"), Variant(name), Variant(static_cast<double>(value)));
    signal(changed);
}

// The scheme is written before the message goes out, so a receiver that reads the scheme finds the
// new level. Without a scheme the message is still sent.
void ColorSchemeOption::writeLevel(const char* name, float value) {
    if (scheme) scheme->setLevel(name, value, -1);
    sendLevelChanged(name, value);
}

// Without a scheme the baseline becomes 0 for the six levels and the parameters stay as they are.
void ColorSchemeOption::snapshot() {
    for (std::size_t index = 0; index < kLevelNames.size(); ++index)
        savedLevels[index] = scheme ? scheme->getLevel(kLevelNames[index]) : 0.0f;
    syncFromScheme();
}

// Maps luminance to the lower half of the range, or to the upper half when inverted: 0.8 becomes
// 0.4, or 0.9 with inversion. The value is set without an update, so paramChanged does not split
// it again.
void ColorSchemeOption::setCombinedFrom(float luminance, bool inverted) {
    if (IParameter* combined = level(kCombinedLuminance))
        combined->setNormalized(luminance * 0.5f + (inverted ? 0.5f : 0.0f), false);
}

void ColorSchemeOption::syncFromScheme() {
    if (!scheme) return;
    for (const char* name : kLevelNames) {
        IParameter* parameter = level(name);
        const float stored = scheme->getLevel(name);
        // Setting without an update keeps the value from being written back into the scheme it
        // came from. Levels that already match send no message.
        if (parameter && parameter->getNormalized() != stored) {
            parameter->setNormalized(stored, false);
            sendLevelChanged(name, stored);
        }
    }
    setCombinedFrom(scheme->getLevel(kLuminanceLevel), scheme->getLevel(kColorInversion) != 0.0f);
}

// Compares with the baseline and not with the scheme, because live edits are already in the scheme
// by now.
bool ColorSchemeOption::needsApply() {
    for (std::size_t index = 0; index < kLevelNames.size(); ++index) {
        IParameter* parameter = level(kLevelNames[index]);
        if (parameter && parameter->getNormalized() != savedLevels[index]) return true;
    }
    return UserOption::needsApply();
}

// The scheme already holds the edited levels, so applying them means making them the new baseline
// that closed would restore.
bool ColorSchemeOption::apply() {
    snapshot();
    return UserOption::apply();
}

void ColorSchemeOption::opened() {
    snapshot();
    UserOption::opened();
}

// A "changed" message from the scheme during the loop may run syncFromScheme, which moves the
// parameters but leaves savedLevels alone, so the remaining levels are still restored from the old
// baseline.
void ColorSchemeOption::closed() {
    if (!needsApply() || !scheme) return;
    for (std::size_t index = 0; index < kLevelNames.size(); ++index) {
        const bool last = index + 1 == kLevelNames.size();
        scheme->setLevel(kLevelNames[index], savedLevels[index], last ? 1 : 0);
    }
}

bool ColorSchemeOption::paramChanged(IParameter* parameter) {
    if (!parameter) return true;
    IParameter* inversion = level(kColorInversion);
    IParameter* luminance = level(kLuminanceLevel);
    switch (parameter->getTag()) {
    case kCombinedLuminanceTag: {
        // Guards both writes: a "changed" message between them would otherwise recompute the
        // combined value from the new inversion and the old luminance. The former state is put
        // back instead of false, so a nested call does not end an outer guard.
        const bool wasSyncing = syncing;
        syncing = true;
        float value = parameter->getNormalized();
        // Exactly 0.5 still counts as not inverted, with luminance 1. A value of 0.7 gives
        // inversion 1 and luminance 2 * (0.7 - 0.5) = 0.4; 0.3 gives inversion 0 and luminance
        // 0.6.
        const float inverted = value > 0.5f ? 1.0f : 0.0f;
        if (inversion && inversion->getNormalized() != inverted) {
            inversion->setNormalized(inverted, false);
            writeLevel(kColorInversion, inverted);
        }
        if (value > 0.5f) value -= 0.5f;
        const float newLuminance = 2.0f * value;
        if (luminance) luminance->setNormalized(newLuminance, false);
        writeLevel(kLuminanceLevel, newLuminance);
        signalChanged();
        syncing = wasSyncing;
        return true;
    }
    case kLuminanceTag: {
        const float value = parameter->getNormalized();
        if (scheme) scheme->setLevel(kLuminanceLevel, value, -1);
        // The combined value follows the luminance within its current half: 0.6 becomes 0.3, or
        // 0.8 while inverted.
        setCombinedFrom(value, inversion && inversion->getNormalized() > 0.0f);
        sendLevelChanged(kLuminanceLevel, value);
        signalChanged();
        return true;
    }
    case kInversionTag: {
        const float value = parameter->getNormalized();
        if (scheme) scheme->setLevel(kColorInversion, value, -1);
        // Keeps the luminance and moves the combined value to the other half, for example from 0.3
        // to 0.8 when the inversion is switched on.
        setCombinedFrom(luminance ? luminance->getNormalized() : 0.0f, value > 0.0f);
        sendLevelChanged(kColorInversion, value);
        signalChanged();
        return true;
    }
    default:
        break;
    }
    for (const char* name : {kHueLevel, kSaturationLevel, kContrastLevel, kMainSchemeDependent}) {
        if (!isName(*parameter, name)) continue;
        const bool wasSyncing = syncing;
        syncing = true;
        writeLevel(name, parameter->getNormalized());
        signalChanged();
        syncing = wasSyncing;
        break;
    }
    return true;
}

// Messages from the scheme end here, handled or not; those of other subjects go on to the base
// class.
void ColorSchemeOption::notify(ISubject* subject, IMessage& message) {
    if (scheme && isSameObject(subject, scheme.get())) {
        if (message.getID() == MutableCString("changed") && !syncing) {
            syncFromScheme();
            signalChanged();
        }
        return;
    }
    UserOption::notify(subject, message);
}

bool ColorSchemeOption::getProperty(Variant& value, const char* name) const {
    if (name && std::strcmp(name, "schemeName") == 0) {
        value = Variant(scheme ? scheme->getName() : "");
        value.share();
        return true;
    }
    return UserOption::getProperty(value, name);
}

MainColorSchemeOption::~MainColorSchemeOption() = default;

// The base class runs first, so the scheme has the new level before the settings are flushed. The
// outcome of the flush does not affect the result.
bool MainColorSchemeOption::paramChanged(IParameter* parameter) {
    const bool result = ColorSchemeOption::paramChanged(parameter);
    if (flushOnChange && parameter &&
        (isName(*parameter, kCombinedLuminance) || isName(*parameter, kColorInversion)))
        (void)XmlSettings::instance().flush();
    return result;
}

bool MainColorSchemeOption::checkCommandCategory(const CommandRequest& command) {
    if (std::strcmp(command.getCategory(), kCommandCategory) == 0) return true;
    return ColorSchemeOption::checkCommandCategory(command);
}

bool MainColorSchemeOption::interpretCommand(const CommandRequest& command) {
    if (std::strcmp(command.getCategory(), kCommandCategory) != 0)
        return ColorSchemeOption::interpretCommand(command);
    // The comparison is a case-sensitive prefix test, so "Light" and "LightMode" both give 1.
    const bool light = std::strncmp(command.getName(), "Light", 5) == 0;
    const float target = light ? 1.0f : 0.0f;
    IParameter* inversion = level(kColorInversion);
    // A check leaves the inversion as it is and only updates the tick of an invoker that is a menu
    // item.
    if (command.checkOnly) {
        ObjectRef<IMenuItem> item = adoptRef(tz::queryInterface<IMenuItem>(command.invoker));
        if (item && inversion) {
            Variant checked(inversion->getNormalized() == target);
            item->setItemProperty(IMenuItem::kItemChecked, checked);
        }
        return true;
    }
    // Set with an update, unlike the internal writes, so that paramChanged carries the inversion
    // into the scheme and the combined luminance.
    if (inversion) inversion->setNormalized(target, true);
    return true;
}

} // namespace tz

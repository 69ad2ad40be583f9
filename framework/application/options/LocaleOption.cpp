/*
 * Offers the application's languages as a menu parameter whose list values are LanguageItem
 * objects, starting with an "en" entry that has no pack and growing by one entry per installed
 * language pack. A choice by the user reaches paramChanged, which announces the change and passes
 * the entry's pack or code to the locale manager. In the other direction, a language change
 * message reaches notify, which moves the selector to the matching entry. The position in the list
 * ties everything together: selector value, menu item and command name all use the same index. The
 * parameter must therefore exist before entries are added, and its maximum must follow the list.
 */
#include "framework/application/options/LocaleOption.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ParamValues.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/services/Alerts.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/locale/LocaleManager.h"
#include "platform/system/plugins/PlugInManager.h"

#include <charconv>
#include <cstring>
#include <vector>

namespace tz {

namespace {

constexpr const char* kLocalesChannel = "Zorv.Locales";

BEGIN_TRANSLATIONS(UserOption::kTranslationScope);
TranslatedString localeGeneralText("General");
TranslatedString changeNotice("Language will be changed next time you start $APPNAME.");
END_TRANSLATIONS;

// The query hands over a reference, which adoptRef takes without adding another; the result is
// null when the parameter has no list interface.
ObjectRef<IListParameter> localeListOf(IParameter* parameter) {
    return adoptRef(tz::queryInterface<IListParameter>(parameter));
}

bool isLocaleMessage(const IMessage& message, const char* id) {
    return message.getID() == MutableCString(id);
}

// Does nothing when the alert class can't be created, so callers can't tell whether the text was
// shown.
void showInformation(const String& text) {
    void* made = nullptr;
    if (ZorvGetPlugInManager().createInstance(kAlertBoxClass, IAlertBox::iid, &made) != kResultOk || !made)
        return;
    ObjectRef<IAlertBox> alert = adoptRef(static_cast<IAlertBox*>(made));
    alert->initialize(text.getText(), IAlertBox::kInformation);
    alert->runModal();
}

} // namespace

DEFINE_CLASS(LocaleOption, UserOption, "LocaleOption");
CLASS_INITIALIZER(LocaleOption) =
    ClassDescription::Initializer(LocaleOption::typeInfo).classNamespace("Zorv").registerClass();
DEFINE_CLASS(LocaleOption::LanguageItem, Object, "LocaleOption::LanguageItem");
CLASS_INITIALIZER(LanguageItem) = ClassDescription::Initializer(LocaleOption::LanguageItem::typeInfo)
                                      .classNamespace("Zorv")
                                      .registerClass();

// ---- LanguageItem ----

LocaleOption::LanguageItem::LanguageItem(const char* code, const String& title, ILanguagePack* pack)
    : title(title), pack(pack) {
    this->code.assign(code);
}

// The copy refers to the same pack and icon objects, so copies of a pack entry still compare equal
// by pack identity.
LocaleOption::LanguageItem::LanguageItem(const LanguageItem& other)
    : Object(other), code(other.code), title(other.title), pack(other.pack), icon(other.icon) {}

LocaleOption::LanguageItem::~LanguageItem() = default;

// The argument decides what is compared. If it carries a pack, only the very same pack object
// matches, which keeps two packs for one language apart; if it has none, the language code alone
// is enough, even when this entry has a pack.
bool LocaleOption::LanguageItem::equals(const Object& other) const {
    if (&other == this) return true;
    if (!other.canCast(typeInfo)) return false;
    const auto& item = static_cast<const LanguageItem&>(other);
    if (item.pack) return pack.get() == item.pack.get();
    return std::strcmp(code.str(), item.code.str()) == 0;
}

bool LocaleOption::LanguageItem::toString(String& text) const {
    text = title;
    return true;
}

// ---- LocaleOption ----

LocaleOption::LocaleOption() : UserOption(String("LocaleOption"), localeGeneralText.get()) {
    setFormName("Zorv/LocaleOption");
    addNamedObserver(kLocalesChannel, static_cast<IObserver*>(this));
    // Must come before addLanguageItem, which finds the parameter by its tag and drops the entry
    // when there is none.
    getParams().addMenu("language", kLanguageTag);
    LanguageEntry entry;
    String title;
    // If the locale manager has no entry for "en", the title falls back to "EN".
    if (ZorvGetLocaleManager().getLanguageEntry("en", entry))
        title = String::fromUTF8(entry.title);
    else
        title = String("en").toUppercase();
    addLanguageItem(new LanguageItem("en", title, nullptr));
}

LocaleOption::LocaleOption(const LocaleOption& other)
    : UserOption(other), requestRestart(other.requestRestart) {
    // Observer registration belongs to the single object, so a copy has to subscribe itself; its
    // destructor unsubscribes it again.
    addNamedObserver(kLocalesChannel, static_cast<IObserver*>(this));
}

LocaleOption::~LocaleOption() { removeNamedObserver(kLocalesChannel, static_cast<IObserver*>(this)); }

IParameter* LocaleOption::languageParam() const { return getParams().findParameterByTag(kLanguageTag); }

// The count is derived from the selector's range, which addLanguageItem keeps at the last index: a
// maximum of 2 means 3 entries.
std::int32_t LocaleOption::countLanguageItems() const {
    IParameter* language = languageParam();
    return language ? language->getMax().asInt() + 1 : 0;
}

LocaleOption::LanguageItem* LocaleOption::getLanguageItem(std::int32_t index) const {
    auto list = localeListOf(languageParam());
    if (!list) return nullptr;
    return unknown_cast<LanguageItem>(list->getValueAt(index).asUnknown());
}

// An entry with a pack is active only if the locale manager uses that same pack object; an entry
// without one is matched by language code.
bool LocaleOption::isActiveLanguage(const LanguageItem& item) {
    ILocaleManager& locales = ZorvGetLocaleManager();
    if (item.getPack()) {
        ObjectRef<ILanguagePack> current = adoptRef(locales.getLanguagePack());
        return current.get() == item.getPack();
    }
    return std::strcmp(locales.getLanguage(), item.getCode().str()) == 0;
}

// Takes over the caller's reference, so a newly created item can be passed directly and is
// released even when there is no list to put it in.
void LocaleOption::addLanguageItem(LanguageItem* item) {
    if (!item) return;
    ObjectRef<LanguageItem> held = adoptRef(item);
    IParameter* language = languageParam();
    auto list = localeListOf(language);
    if (!list) return;
    Variant entry;
    entry.setObjectShared(static_cast<IScriptable*>(item));
    list->addValue(entry, -1);
    // Counts by walking to the first empty value. With "en" and one pack in the list the count is
    // 2, so the maximum becomes 1 and the new entry's index is 1.
    std::int32_t count = 0;
    while (!list->getValueAt(count).isEmpty())
        ++count;
    language->setMax(Variant(count - 1));
    if (isActiveLanguage(*item)) language->setValue(Variant(count - 1), false);
}

// Appends behind the existing entries and doesn't look for duplicates, so a second call would list
// the packs twice.
void LocaleOption::addInstalledLanguagePacks() {
    ILocaleManager& locales = ZorvGetLocaleManager();
    for (std::int32_t index = 0; index < locales.countLanguagePacks(); ++index) {
        ObjectRef<ILanguagePack> pack = adoptRef(locales.getLanguagePackAt(index));
        if (!pack) continue;
        addLanguageItem(
            new LanguageItem(pack->getLanguage(), String::fromUTF8(pack->getTitle()), pack.get()));
    }
}

bool LocaleOption::paramChanged(IParameter* parameter) {
    if (!parameter || parameter->getTag() != kLanguageTag) return true;
    LanguageItem* item = getLanguageItem(parameter->getValue().asInt());
    if (!item) return true;
    // Holds the item through the notice and the locale manager calls, in case the list lets go of
    // it meanwhile.
    ObjectRef<LanguageItem> keep(item);
    // Has to be tested before the locale manager is given the new language, because the test
    // compares against the manager's current setting.
    if (!isActiveLanguage(*item)) {
        const String& notice = changeNotice.get();
        if (requestRestart) {
            postRestartRequest(notice);
        } else {
            showInformation(notice);
        }
    }
    ILocaleManager& locales = ZorvGetLocaleManager();
    if (item->getPack())
        locales.setLanguagePack(item->getPack());
    else
        locales.setLanguage(item->getCode().str());
    return true;
}

// Handles the language change, whose arguments are the code and optionally the pack, and the menu
// extension of the language parameter. A menu message from another sender goes on to the base
// class.
void LocaleOption::notify(ISubject* subject, IMessage& message) {
    if (isLocaleMessage(message, "ApplicationLanguageChanged")) {
        if (message.getArgCount() < 1) return;
        MutableCString code;
        message.getArg(0).toCString(code);
        ObjectRef<ILanguagePack> pack;
        if (message.getArgCount() > 1)
            pack = adoptRef(tz::queryInterface<ILanguagePack>(message.getArg(1).asUnknown()));
        // A temporary used only for comparison, so it needs no title. It is the argument of
        // equals, so a message without a pack selects the first entry with that code.
        LanguageItem wanted(code.str(), String(), pack.get());
        // Stays at -1 when no entry matches, and that value is then given to the selector.
        std::int32_t found = -1;
        for (std::int32_t index = 0; index < countLanguageItems(); ++index) {
            LanguageItem* item = getLanguageItem(index);
            if (item && item->equals(wanted)) {
                found = index;
                break;
            }
        }
        if (IParameter* language = languageParam()) language->setValue(Variant(found), false);
        return;
    }
    if (isLocaleMessage(message, "extendMenu") && message.getArgCount() > 0) {
        ObjectRef<IParameter> sender = adoptRef(tz::queryInterface<IParameter>(subject));
        // Compares object identity rather than pointers, since one object may be reached through
        // different interface pointers.
        if (sender && isSameObject(sender.get(), languageParam())) {
            decorateMenu(message.getArg(0).asUnknown());
            return;
        }
    }
    UserOption::notify(subject, message);
}

ObjectRef<IImage> LocaleOption::loadPackIcon(ILanguagePack& pack) {
    // The pack is outside content: its icon is read with the pack's size limit and decoded with the
    // image limits; a pack that fails either way gives no icon.
    std::vector<unsigned char> bytes;
    if (!pack.readIcon(bytes) || bytes.empty()) return nullptr;
    // The bytes are declared before the stream and so outlive it while the image is decoded.
    auto stream = makeRef<MemoryStream>(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return adoptRef(ZorvDecodePng(stream.get()));
}

// Menu items are matched to entries by index, so the menu must list the languages in selector
// order. Icons are looked up even when the object passed is not a menu.
void LocaleOption::decorateMenu(IUnknown* menuObject) {
    ObjectRef<IMenu> menu = adoptRef(tz::queryInterface<IMenu>(menuObject));
    ITheme* theme = ZorvGetThemeManager().getTheme("zorvgui");
    for (std::int32_t index = 0; index < countLanguageItems(); ++index) {
        LanguageItem* item = getLanguageItem(index);
        if (!item) continue;
        // A found icon is kept on the item and reused the next time. The theme image comes first,
        // for example "LanguageCode:en", and the pack's own icon is read only if the theme has
        // none.
        if (!item->getIcon()) {
            MutableCString imageName("LanguageCode:");
            imageName.makeWritable();
            imageName.append(item->getCode());
            if (IImage* image = theme ? theme->getImage(imageName.str()) : nullptr)
                item->setIcon(image);
            else if (item->getPack())
                item->setIcon(loadPackIcon(*item->getPack()).get());
        }
        if (!menu) continue;
        if (IMenuItem* menuItem = menu->getItem(index)) {
            Variant icon = objectValue(item->getIcon());
            menuItem->setItemProperty(IMenuItem::kItemIcon, icon);
        }
    }
}

// The whole name must be a number: "3" gives 3, while "3x", an empty name or a value too large for
// 64 bits gives 0, the index of the "en" entry.
std::int64_t LocaleOption::parseIndex(std::string_view name) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
    if (error != std::errc() || end != name.data() + name.size()) return 0;
    return value;
}

bool LocaleOption::checkCommandCategory(const CommandRequest& command) {
    if (std::strcmp(command.getCategory(), kCommandCategory) == 0) return true;
    return UserOption::checkCommandCategory(command);
}

bool LocaleOption::interpretCommand(const CommandRequest& command) {
    if (std::strcmp(command.getCategory(), kCommandCategory) != 0)
        return UserOption::interpretCommand(command);
    const std::int64_t index = parseIndex(command.getName());
    IParameter* language = languageParam();
    // A check only updates the menu item's check mark, set when the command's index equals the
    // selector's value; the selection itself stays unchanged.
    if (command.checkOnly) {
        ObjectRef<IMenuItem> item = adoptRef(tz::queryInterface<IMenuItem>(command.invoker));
        if (item && language) {
            Variant checked(index == language->getValue().asInt64());
            item->setItemProperty(IMenuItem::kItemChecked, checked);
        }
        return true;
    }
    if (language) language->setValue(Variant(index), true);
    return true;
}

} // namespace tz

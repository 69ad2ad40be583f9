// The language page of the options dialog: a menu of the built-in language and the installed language
// packs; choosing one switches the locale manager and asks for a restart (or tells the user), the
// selection follows the locale manager, each entry gets a flag icon, and "Select Language" commands
// choose by index.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "framework/application/options/UserOption.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/system/locale/LanguagePack.h"

#include <cstdint>
#include <string_view>

namespace tz {

class ILanguagePack;

class LocaleOption : public UserOption {
    DECLARE_CLASS(LocaleOption, UserOption)
public:
    static constexpr const char* kCommandCategory = "Select Language";
    static constexpr std::int32_t kLanguageTag = 100;

    /** One entry of the language menu: a code, its title, the pack behind it (null for the built-in
        language) and its icon, made on first use. */
    class LanguageItem : public Object {
        DECLARE_CLASS(LanguageItem, Object)
    public:
        LanguageItem() = default;
        /** pack is retained (may be null). */
        LanguageItem(const char* code, const String& title, ILanguagePack* pack);
        LanguageItem(const LanguageItem& other);
        ~LanguageItem() override;

        Object* clone() const override { return new LanguageItem(*this); }
        /** The same pack when other has one, else the same code; anything else only itself. */
        bool equals(const Object& other) const override;
        /** The title. */
        bool toString(String& text) const override;

        const MutableCString& getCode() const { return code; }
        const String& getTitle() const { return title; }
        ILanguagePack* getPack() const { return pack.get(); }
        IImage* getIcon() const { return icon.get(); }
        void setIcon(IImage* image) { icon.assign(image); }

    private:
        MutableCString code;
        String title;
        ObjectRef<ILanguagePack> pack;
        ObjectRef<IImage> icon;
    };

    /** "LocaleOption", subscribed to "Zorv.Locales", with "language" holding the entry of "en". */
    LocaleOption();
    LocaleOption& operator=(const LocaleOption&) = delete;
    ~LocaleOption() override;
    /** The page part and requestRestart, subscribed to "Zorv.Locales" on its own. */
    Object* clone() const override { return new LocaleOption(*this); }

    /** Appends item (taken over); the new entry is selected when it is the active language. */
    void addLanguageItem(LanguageItem* item);
    /** One entry per pack the locale manager has installed, titled as the pack gives it. */
    void addInstalledLanguagePacks();
    /** The locale manager's pack is the item's, or (without a pack) its code is the item's. */
    static bool isActiveLanguage(const LanguageItem& item);
    LanguageItem* getLanguageItem(std::int32_t index) const;
    std::int32_t countLanguageItems() const;

    bool requestRestart = false;

    bool paramChanged(IParameter* parameter) override;
    void notify(ISubject* subject, IMessage& message) override;
    bool checkCommandCategory(const CommandRequest& command) override;
    bool interpretCommand(const CommandRequest& command) override;

    /** A command name read as a decimal index: a name that is no number reads 0. */
    static std::int64_t parseIndex(std::string_view name);
    /** The image "language.png" of the pack, decoded with the image limits; null for a pack that cannot
        be read or holds no valid image. */
    static ObjectRef<IImage> loadPackIcon(ILanguagePack& pack);

protected:
    LocaleOption(const LocaleOption& other);

private:
    IParameter* languageParam() const;
    void decorateMenu(IUnknown* menu);
};

} // namespace tz

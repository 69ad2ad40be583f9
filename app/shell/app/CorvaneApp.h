// CorvaneApp: the program's application object — its identity and About texts, and the start-up that
// brings up the theme, the network library, the host list, the demo host, the colours that can follow the
// host's, the options and languages, the windows, the plug-in folder and the GUI, in that order.
#pragma once

#include "framework/application/app/Application.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>
#include <string>

namespace tz {

class Component;
class IAliasParameter;
class INetworkManager;
class IParameter;
class ServerRootComponent;

class CorvaneApp : public Application {
    DECLARE_CLASS(CorvaneApp, Application)
public:
    static constexpr const char* kIdentifier = "corvane";
    static constexpr const char* kCompany = "Quorin";
    static constexpr const char* kTitle = "Tessaro Zadavu";
    static constexpr const char* kPackageId = "com.quorin.corvane";
    static constexpr const char* kVersion = "2.0.0.110083";

    static constexpr std::int32_t kHostLuminanceTag = static_cast<std::int32_t>(fourCC("hlap"));
    static constexpr std::int32_t kHostSaturationTag = static_cast<std::int32_t>(fourCC("hsap"));
    static constexpr std::int32_t kHostHueTag = static_cast<std::int32_t>(fourCC("hhap"));
    static constexpr std::int32_t kLuminanceOptionTag = static_cast<std::int32_t>(fourCC("luop"));
    // an alias's own change
    static constexpr std::int32_t kOriginalChanged = static_cast<std::int32_t>(fourCC("Orig"));
    enum LuminanceMode : std::int32_t { kDark = 0, kLight = 1, kDAWSync = 2 };
    static constexpr float kDarkLuminance = 0.25f;
    static constexpr float kLightLuminance = 1.0f;

    static constexpr const char* kLuminanceSection = "LuminanceSettings";
    static constexpr const char* kLuminanceKey = "luminanceMode";
    static constexpr const char* kTutorialSection = "Tutorial";
    static constexpr const char* kTutorialKey = "shown";
    /** Windows the application registers with the window manager. */
    static constexpr const char* kTutorialWindow = "Tutorial";
    static constexpr const char* kStartPageWindow = "StartPage";
    /** The compiled-in theme and the plug-in filter. */
    static constexpr const char* kDefaultThemeName = "default";
    static constexpr const char* kPlugInFilter = "resource:///pluginfilter.xml";
    /** The host's colour options: the panel's child and the tags of luminance, saturation and hue. */
    static constexpr const char* kHostOptions = "options";
    static constexpr const char* kHostMixer = "mixer";
    /** The protocol levels from which a host lends its colours, and at which its macro tag moves. */
    static constexpr std::int32_t kColorLevel = 2;
    static constexpr std::int32_t kHostMacroEditTag = 9;

    /** The program's identity, its About texts and the licence notices from 'Depl'/license. */
    CorvaneApp();
    CorvaneApp(const CorvaneApp& other);
    CorvaneApp& operator=(const CorvaneApp&) = delete;
    ~CorvaneApp() override;
    Object* clone() const override;

    /** "<title> <version> Linux <x64|Arm64> (Built on <__DATE__>)". */
    static std::string makeNameAndVersion(const char* date = __DATE__);
    /** The texts of "license/ *3rd*.txt" in folder, joined by "\n\n" in name order; empty ones left out. */
    static std::string readLicenseTexts(const std::string& deploymentFolder);
    /** Where the theme is read: a folder "<program>.<extension>" beside the executable, else the file
        "<program path without extension>.<extension>", else the compiled-in theme "default". */
    static std::string chooseThemeLocation(const std::string& executablePath, const char* extension);

    // ---- Application ----
    bool startup() override;
    /** Shows "Tutorial" once per user. */
    void onUserInterfaceReady() override;
    bool shutdown() override;
    /** With "Tutorial" open: true (closing it unless checkOnly); otherwise false. */
    bool handleDismiss(bool checkOnly);
    bool onNavigateBack(const CommandRequest& command) override;
    /** A dismiss request taken by the application: the tutorial closes. */
    bool queryDismiss() override { return handleDismiss(false); }
    /** A later start that opens no document brings the start page forward, opened again once closed. */
    CommandLineResult handleLaterStart(const char* const* arguments, std::int32_t count) override;

    // ---- observers ----
    void notify(ISubject* subject, IMessage& message) override;
    bool paramChanged(IParameter* parameter) override;

    /** The colours as "luminanceOption" says (see the table of modes); all sets notify. */
    void applyLuminance();

    ServerRootComponent* getDemoHost() const { return demoHost.get(); }
    IParameter* getLuminanceParam() const { return luminanceParam; }
    IParameter* getSaturationParam() const { return saturationParam; }
    IParameter* getHueParam() const { return hueParam; }
    IAliasParameter* getHostLuminanceAlias() const { return hostLuminanceAlias; }
    IAliasParameter* getHostSaturationAlias() const { return hostSaturationAlias; }
    IAliasParameter* getHostHueAlias() const { return hostHueAlias; }

protected:
    /** Told each start-up step as it begins (tests record the order); nothing by default. */
    virtual void onStartupStep(const char* step) { (void)step; }
    /** Makes the demo host (tests give a stand-in). Null: no demo host. */
    virtual ObjectRef<ServerRootComponent> createDemoHost();
    /** The network library start-up configures (the process-wide manager; tests give a recorder). */
    virtual INetworkManager* getNetworkManager() const;

private:
    ObjectRef<ServerRootComponent> demoHost;
    IAliasParameter* hostLuminanceAlias = nullptr;
    IAliasParameter* hostSaturationAlias = nullptr;
    IAliasParameter* hostHueAlias = nullptr;
    IParameter* luminanceParam = nullptr;
    IParameter* saturationParam = nullptr;
    IParameter* hueParam = nullptr;
    bool observingHostList = false;

    bool loadTheme();
    void makeHostAliases();
    void makeColorSchemeOption();
    void makeLuminanceOption();
    void scanLanguages();
    void registerWindows();
    void scanPlugIns();
    void activeItemChanged(IUnknown* item);
    void setAliasTargets(Component* options);
    void stopObserving();
};

} // namespace tz

/*
 * Finds theme documents, reads them with the parts they include and keeps the themes made from
 * them. A load runs from locateDocument through readThemeDocument and readIncludedParts to
 * ZorvCreateThemeFromData, and warnings gathered on the way are printed without failing it. The
 * manager holds the built-in theme, made on first demand, apart from the themes it keeps by name
 * and from the application theme. It also keeps the control classes, hooks and package folders;
 * the themeManagerServices functions hand the classes and hooks to the code that makes forms. Its
 * state belongs to the main thread.
 */
#include "platform/gui/themes/ThemeManager.h"

#include "platform/base/ObjectRef.h"
#include "platform/gui/themes/ThemeDocument.h"
#include "platform/gui/themes/ThemeObjects.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tz {
namespace {

constexpr const char* kBuiltInLocation = "resource:///themes/zorvgui";
constexpr const char* kThemeDocumentName = "theme.xml";

/** The theme document a location names and the folder its paths are read in. */
bool locateDocument(const std::string& location, std::string& document, std::string& folder) {
    FileInfo info;
    if (location.empty() || !ZorvGetFileSystem().getFileInfo(location.c_str(), info)) return false;
    // Trailing slashes go so that the joins below give one form of a path: "/x/dark//" becomes
    // "/x/dark". The size test keeps "/" itself.
    std::string trimmed = location;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    if (info.isFolder) {
        folder = trimmed;
        // The document is always "theme.xml" inside the folder, so "/x/dark" gives
        // "/x/dark/theme.xml". Both outputs are filled in even when that file is absent and the
        // result is false.
        document = trimmed + "/" + kThemeDocumentName;
        return ZorvGetFileSystem().fileExists(document.c_str());
    }
    document = trimmed;
    // The folder is the text before the last slash: "/x/dark.xml" gives "/x", a bare "dark.xml"
    // gives ".", and "/dark.xml" gives an empty text that becomes "/".
    const std::size_t slash = trimmed.rfind('/');
    folder = slash == std::string::npos ? "." : trimmed.substr(0, slash);
    if (folder.empty()) folder = "/";
    return true;
}

/** Limits of the part documents one theme includes, nested ones counted. */
constexpr std::size_t kMaxIncludedParts = 64;
// Parts named by the theme document itself have depth 1. A part at depth 4 is still read, but what
// it includes is not.
constexpr int kMaxIncludeDepth = 4;

std::string folderOf(const std::string& document) {
    const std::size_t slash = document.rfind('/');
    return slash == std::string::npos ? std::string(".") : document.substr(0, slash);
}

/** Reads the parts data includes, and the parts they include, into data; the including document's entries
    win. A part that is missing or refused is left out with a warning: the rest of the theme stands. */
void readIncludedParts(ThemeData& data, const std::string& folder, std::vector<std::string>& warnings) {
    struct Pending {
        std::string location;
        int depth;
    };
    // A url is joined to the folder of the document that names it, unless it is a full resource
    // location, which stands as written.
    const auto resolve = [](const std::string& base, const std::string& url) {
        return url.rfind("resource:///", 0) == 0 ? url : base + "/" + url;
    };
    std::vector<Pending> pending;
    for (const std::string& url : data.includes)
        pending.push_back({resolve(folder, url), 1});
    std::vector<std::string> seen;
    // The list grows while it is walked, so the loop goes by index and works on a copy of the
    // entry: push_back may move the elements. New parts join at the end, so parts the theme names
    // itself are merged before nested ones.
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const Pending part = pending[i];
        // Locations are compared as text. A cycle whose spelling changes on every round, such as
        // "t/a.xml" then "t/../t/a.xml", is ended by the depth limit instead.
        if (std::find(seen.begin(), seen.end(), part.location) != seen.end()) continue; // repeats and cycles
        if (seen.size() == kMaxIncludedParts) {
            warnings.push_back("more than " + std::to_string(kMaxIncludedParts) +
                               " included parts: the rest left out");
            break;
        }
        // Noted before the part is opened, so a missing or refused part named twice is warned
        // about once, and it counts towards the limit of 64.
        seen.push_back(part.location);
        auto stream = adoptRef(ZorvGetFileSystem().openStream(part.location.c_str(), IFileSystem::kModeRead));
        if (!stream) {
            warnings.push_back("included part \"" + part.location + "\" not found: left out");
            continue;
        }
        ThemeData partData;
        std::string error;
        std::vector<std::string> partWarnings;
        // A refused part adds nothing: its data is not merged, its own includes are not followed,
        // and of its messages just the error is passed on.
        if (!readThemeDocument(*stream, partData, error, partWarnings)) {
            warnings.push_back("included part \"" + part.location + "\" refused: " + error);
            continue;
        }
        for (const std::string& warning : partWarnings)
            warnings.push_back(part.location + ": " + warning);
        const std::string partFolder = folderOf(part.location);
        // The includes are queued before the merge at the end of the round, which moves partData
        // away.
        if (part.depth < kMaxIncludeDepth) {
            for (const std::string& url : partData.includes)
                pending.push_back({resolve(partFolder, url), part.depth + 1});
        } else if (!partData.includes.empty()) {
            warnings.push_back(part.location + ": includes nested deeper than " +
                               std::to_string(kMaxIncludeDepth) + " left out");
        }
        // Image paths are read in the theme's folder: a part from elsewhere cannot bring images.
        if (partFolder != folder && !partData.images.empty()) {
            warnings.push_back(part.location + ": images of a part outside the theme's folder left out");
            // A style or cursor that names one of these images is left out with a warning when the
            // theme is made, unless the theme has an image of that name from another document.
            partData.images.clear();
        }
        mergeThemeData(data, std::move(partData));
    }
}

/** Where the compiled-in skin packages are. */
constexpr const char* kPackageResources = "resource:///packages";

class ThemeManager final : public IThemeManager {
public:
    const char* getThemeFileType() const override { return "application/x-zorv-theme+xml"; }
    const char* getThemeExtension() const override { return "zorvtheme"; }
    const char* getThemeLocation() const override { return "resource:///themes"; }

    std::int32_t loadApplicationTheme(ITheme*& theme, const char* location, const char* applicationId,
                                      IUnknown* stringTable, void*) override TZ_REQUIRES(theMainThread) {
        theme = nullptr;
        ObjectRef<ITheme> loaded;
        // Loads into a local reference first, so a failure returns before the manager's state is
        // touched.
        const std::int32_t code = load(loaded, location ? location : "", applicationId, stringTable);
        if (code != kLoadOk) return code;
        // The old application theme is dropped from the name map too. Its name may differ from the
        // new one, in which case the assignment below would not replace it.
        if (applicationTheme) forget(applicationTheme.get());
        applicationTheme = loaded;
        // The key is the name the theme ended up with, since applicationId may be null or empty. A
        // theme already held under that name is let go.
        themes[loaded->getThemeName()] = loaded;
        theme = loaded.detach();
        return kLoadOk;
    }

    ITheme* loadTheme(const char* location, const char* name, IUnknown* stringTable) override
        TZ_REQUIRES(theMainThread) {
        ObjectRef<ITheme> loaded;
        if (load(loaded, location ? location : "", name, stringTable) != kLoadOk) return nullptr;
        // A theme of the same name is replaced in the map. If that was the application theme, it
        // stays the current one through applicationTheme, while getTheme finds the new one.
        themes[loaded->getThemeName()] = loaded;
        return loaded.detach();
    }

    ITheme* getTheme(const char* name) const override TZ_REQUIRES(theMainThread) {
        const std::string key = name ? name : "";
        // Tested before the map, so the built-in name leads to the built-in theme even when a
        // theme was loaded under that name.
        if (key == kBuiltInThemeName) return getDefaultTheme();
        const auto found = themes.find(key);
        return found == themes.end() ? nullptr : found->second.get();
    }

    ITheme* getDefaultTheme() const override TZ_REQUIRES(theMainThread) {
        // The flag is set even when the load fails, as the function returns normally: later calls
        // then give null without another try or warning. Nothing that runs during this load may
        // ask for the built-in theme, because entering call_once again on the same flag from
        // inside it cannot complete.
        std::call_once(const_cast<ThemeManager*>(this)->builtInLoaded, [this]() TZ_REQUIRES(theMainThread) {
            auto* self = const_cast<ThemeManager*>(this);
            ObjectRef<ITheme> loaded;
            if (self->load(loaded, kBuiltInLocation, kBuiltInThemeName, nullptr) == kLoadOk)
                self->builtIn = loaded;
            else
                themeManagerServices::warn("the built-in theme cannot be loaded");
        });
        return builtIn.get();
    }

    ITheme* getCurrentTheme() const override TZ_REQUIRES(theMainThread) {
        return applicationTheme ? applicationTheme.get() : getDefaultTheme();
    }

    bool unloadTheme(ITheme* theme) override TZ_REQUIRES(theMainThread) {
        // Compares with builtIn directly, not through getDefaultTheme, so that unloading a theme
        // does not load the built-in one.
        return theme && theme != builtIn.get() && forget(theme);
    }

    bool registerControlClass(const char* className, const UID& classID) override TZ_REQUIRES(theMainThread) {
        const std::string name = className ? className : "";
        // The GUI's own names are refused because makeView handles them before it looks in this
        // registry; an entry for one would have no effect there. For a name already taken, emplace
        // keeps the first class identifier.
        if (name.empty() || isOwnClass(name)) return false;
        return controlClasses.emplace(name, classID).second;
    }
    bool unregisterControlClass(const char* className) override TZ_REQUIRES(theMainThread) {
        return controlClasses.erase(className ? className : "") != 0;
    }
    bool isControlClass(const char* className) const override TZ_REQUIRES(theMainThread) {
        const std::string name = className ? className : "";
        return isOwnClass(name) || controlClasses.count(name) != 0;
    }
    void setUserControlFactory(UserControlFactory factory) override TZ_REQUIRES(theMainThread) {
        userControls = std::move(factory);
    }
    void setFormControlHook(FormControlHook hook) override TZ_REQUIRES(theMainThread) {
        formControls = std::move(hook);
    }
    void setFormModelHook(FormControlHook hook) override TZ_REQUIRES(theMainThread) {
        formModels = std::move(hook);
    }
    void setFormConditionHook(FormConditionHook hook) override TZ_REQUIRES(theMainThread) {
        formConditions = std::move(hook);
    }

    bool findControlClass(const char* className, UID& classID) const TZ_REQUIRES(theMainThread) {
        const auto found = controlClasses.find(className ? className : "");
        if (found == controlClasses.end()) return false;
        // Written on success alone; a failed lookup leaves the caller's classID as it was.
        classID = found->second;
        return true;
    }
    bool locateSkinPackage(const char* name, std::string& location) const override
        TZ_REQUIRES(theMainThread) {
        location.clear();
        const std::string_view plain = name ? name : "";
        // A plain file name only: nothing can reach outside the package folders.
        if (plain.empty() || plain == "." || plain == ".." || plain.size() > 255 ||
            plain.find_first_of("/\\:") != std::string_view::npos ||
            plain.find('\0') != std::string_view::npos)
            return false;
        std::vector<std::string> folders = packageFolders;
        folders.emplace_back(kPackageResources);
        IFileSystem& files = ZorvGetFileSystem();
        for (const std::string& folder : folders)
            for (const char* suffix : {"", ".zip"}) {
                std::string candidate = folder + "/" + std::string(plain) + suffix;
                if (files.fileExists(candidate.c_str())) {
                    location = std::move(candidate);
                    return true;
                }
            }
        return false;
    }

    bool addSkinPackageFolder(const char* location) override TZ_REQUIRES(theMainThread) {
        std::string folder = location ? location : "";
        // Without its trailing slashes "/a/" equals "/a", so the test for a folder added already
        // finds it. Whether the folder exists is not checked.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (folder.empty() ||
            std::find(packageFolders.begin(), packageFolders.end(), folder) != packageFolders.end())
            return false;
        packageFolders.push_back(std::move(folder));
        return true;
    }

    const UserControlFactory& getUserControlFactory() const TZ_REQUIRES(theMainThread) {
        return userControls;
    }
    const FormControlHook& getFormControlHook() const TZ_REQUIRES(theMainThread) { return formControls; }
    const FormControlHook& getFormModelHook() const TZ_REQUIRES(theMainThread) { return formModels; }
    const FormConditionHook& getFormConditionHook() const TZ_REQUIRES(theMainThread) {
        return formConditions;
    }
    ITheme* getBuiltInIfLoaded() const TZ_REQUIRES(theMainThread) { return builtIn.get(); }

    /** Everything back to the start; the built-in theme is kept, its scheme colours as the document
        gives them. */
    void reset() TZ_REQUIRES(theMainThread) {
        // The built-in theme has to stay: builtInLoaded cannot be set back, so dropping the theme
        // would leave getDefaultTheme with null from then on. The loop ends when getSchemeColor
        // refuses the first index past the last colour.
        if (builtIn) {
            ThemeSchemeColor color;
            for (std::int32_t index = 0; builtIn->getSchemeColor(index, color); ++index)
                builtIn->setSchemeColor(index, color.original);
        }
        themes.clear();
        applicationTheme.reset();
        controlClasses.clear();
        userControls = {};
        formControls = {};
        formModels = {};
        formConditions = {};
        packageFolders.clear();
    }

private:
    static bool isOwnClass(const std::string& name) {
        return name == "View" || name == "ScrollView" || name == "UserControl";
    }

    bool forget(ITheme* theme) TZ_REQUIRES(theMainThread) {
        bool found = false;
        for (auto it = themes.begin(); it != themes.end();) {
            // Searches by pointer, as the theme's name may by now lead to another theme. The erase
            // may release the last reference, so theme is compared here but not used as an object.
            if (it->second.get() == theme) {
                it = themes.erase(it);
                found = true;
            } else {
                ++it;
            }
        }
        if (applicationTheme.get() == theme) {
            applicationTheme.reset();
            found = true;
        }
        return found;
    }

    std::int32_t load(ObjectRef<ITheme>& theme, const std::string& location, const char* name,
                      IUnknown* stringTable) {
        std::string document;
        std::string folder;
        if (!locateDocument(location, document, folder)) {
            themeManagerServices::warn("no theme at \"" + location + "\"");
            return kLoadNotFound;
        }
        auto stream = adoptRef(ZorvGetFileSystem().openStream(document.c_str(), IFileSystem::kModeRead));
        if (!stream) {
            themeManagerServices::warn("the theme \"" + document + "\" cannot be read");
            return kLoadNotFound;
        }
        ThemeData data;
        std::string error;
        std::vector<std::string> warnings;
        if (!readThemeDocument(*stream, data, error, warnings)) {
            themeManagerServices::warn("the theme \"" + document + "\" is refused: " + error);
            return kLoadRefused;
        }
        readIncludedParts(data, folder, warnings);
        // Set after the parts are merged, so the caller's name wins over the documents'. With no
        // name from either, the last part of the folder is taken: "/x/dark" gives "dark".
        if (name && *name) data.name = name;
        if (data.name.empty()) data.name = folder.substr(folder.rfind('/') + 1);
        // Making the theme adds its own warnings to the list, which is why the list is printed
        // after this call.
        theme = adoptRef(ZorvCreateThemeFromData(std::move(data), folder, stringTable, warnings));
        for (const std::string& warning : warnings)
            themeManagerServices::warn(document + ": " + warning);
        return kLoadOk;
    }

    std::once_flag builtInLoaded;
    // Not entered in themes, which is why getTheme and unloadTheme treat it separately.
    ObjectRef<ITheme> builtIn TZ_GUARDED_BY(theMainThread);
    ObjectRef<ITheme> applicationTheme TZ_GUARDED_BY(theMainThread);
    std::map<std::string, ObjectRef<ITheme>, std::less<>> themes TZ_GUARDED_BY(theMainThread);
    std::map<std::string, UID, std::less<>> controlClasses TZ_GUARDED_BY(theMainThread);
    UserControlFactory userControls TZ_GUARDED_BY(theMainThread);
    FormControlHook formControls TZ_GUARDED_BY(theMainThread);
    FormControlHook formModels TZ_GUARDED_BY(theMainThread);
    FormConditionHook formConditions TZ_GUARDED_BY(theMainThread);
    std::vector<std::string> packageFolders TZ_GUARDED_BY(theMainThread);
};

ThemeManager& manager() {
    static ThemeManager instance;
    return instance;
}

} // namespace

namespace themeManagerServices {

bool findControlClass(const char* className, UID& classID) {
    return manager().findControlClass(className, classID);
}
// The hooks are returned as copies, so a caller can finish running one even if that hook installs
// another in the meantime.
UserControlFactory userControlFactory() { return manager().getUserControlFactory(); }
FormControlHook formControlHook() { return manager().getFormControlHook(); }
FormControlHook formModelHook() { return manager().getFormModelHook(); }
FormConditionHook formConditionHook() { return manager().getFormConditionHook(); }
ITheme* builtInTheme() { return manager().getDefaultTheme(); }
void warn(const std::string& text) { ZorvDebugPrintCString(("Theme warning: " + text + "\n").c_str()); }

} // namespace themeManagerServices

IThemeManager& ZorvGetThemeManager() {
    TZ_ASSERT_MAIN_THREAD();
    return manager();
}

void ZorvResetThemeManager() {
    TZ_ASSERT_MAIN_THREAD();
    manager().reset();
}

} // namespace tz

/*
 * Turns what the plug-in manager knows about one plug-in class into the texts and flags of a file
 * information component. The factory at the end lets classOf judge a location, then builds a
 * component and hands it to setFile, which looks the class up and fills the parameters. The class
 * ID stored there is what updateFavorite works from, both within setFile and later when a message
 * on the plug-ins channel asks for it. Both constructors subscribe to that channel and the
 * destructor unsubscribes.
 */
#include "library/browser/files/info/PlugInFileInfo.h"

#include "foundation/objects/messages/Message.h"
#include "framework/application/presentation/PlugInClass.h"
#include "library/browser/plugins/PlugInServices.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

#include <cstring>
#include <string>

namespace tz {
namespace {

/** The text of a class attribute, or empty. */
String classAttribute(const PlugInClassDescription& description, const char* key) {
    const std::string* value = description.findAttribute(key);
    return value ? String::fromUTF8(*value) : String();
}

/** Shows "/" as " · ". */
String categoryText(const std::string& category) {
    std::string out;
    // Goes byte by byte: "Fx/Delay" becomes "Fx · Delay". UTF-8 never uses the byte of "/" inside
    // a longer character, so other characters pass through whole.
    for (char c : category)
        out += c == '/' ? std::string(" \xC2\xB7 ") : std::string(1, c);
    return String::fromUTF8(out);
}

} // namespace

DEFINE_CLASS(PlugInFileInfo, FileInfoComponent, "PlugInFileInfo");

PlugInFileInfo::PlugInFileInfo()
    : FileInfoComponent(String("PlugInFileInfo"), "PlugInFileInfo"),
      pluginSink(PlugInKeys::kPlugInsChannel, this) {
    TZ_ASSERT_MAIN_THREAD();
    ParamContainer& params = getParams();
    params.addString("name", kName);
    params.addString("category", kCategory);
    params.addString("vendor", kVendor);
    params.addString("website", kWebsite);
    params.addParam("hasWebsite", kHasWebsite);
    params.addParam("isFavorite", kIsFavorite);
    params.addString("description", kDescription);
    params.addParam("hasDescription", kHasDescription);
    // Comes last because notify sets kIsFavorite, which needs the parameters added above.
    pluginSink.subscribe();
}

// The sink is built with this as its receiver, not copied, so messages reach the copy itself.
PlugInFileInfo::PlugInFileInfo(const PlugInFileInfo& other)
    : FileInfoComponent(other), classId(other.classId), pluginSink(PlugInKeys::kPlugInsChannel, this) {
    pluginSink.subscribe();
}

PlugInFileInfo::~PlugInFileInfo() { pluginSink.unsubscribe(); }

bool PlugInFileInfo::classOf(const Url& location, UID& out) {
    if (!location.getProtocol().equals(String(kClassProtocol))) return false;
    return out.fromString(location.getHostName()) || out.fromString(location.getPath());
}

void PlugInFileInfo::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    const char* id = message.getID().str();
    // The presentation announces its favourites as "PluginPresentationChanged".
    if (std::strcmp(id, "ClassCategoryChanged") == 0 || std::strcmp(id, "PluginPresentationChanged") == 0) {
        updateFavorite();
        return;
    }
    FileInfoComponent::notify(subject, message);
}

void PlugInFileInfo::updateFavorite() {
    ObjectRef<IPluginPresentation> presentation = findPluginPresentation();
    // A message can arrive before setFile has stored a class; the flag is then cleared, as it is
    // without a presentation.
    setFlag(kIsFavorite, presentation && !classId.isNull() && presentation->isFavorite(classId));
}

bool PlugInFileInfo::setFile(const Url& location) {
    TZ_ASSERT_MAIN_THREAD();
    UID id;
    PlugInClassDescription description;
    // Returns before any member changes, so a refused location leaves the class and texts shown
    // before.
    if (!classOf(location, id) || !ZorvGetPlugInManager().getClassDescription(id, description)) return false;
    classId = description.classID;
    String vendor;
    auto plugInClass = makeRef<PlugInClass>(description);
    plugInClass->getVendor(vendor);
    // The vendor of the module stands in when the class names none.
    if (vendor.isEmpty()) vendor = String::fromUTF8(description.moduleVendor);
    const String website = classAttribute(description, "Class:Website");
    const String text = classAttribute(description, "Class:Description");
    PlugInCategory category(String::fromUTF8(description.category),
                            String::fromUTF8(description.subCategory));
    setIcon(category.findIcon());
    setText(kName, String::fromUTF8(description.name));
    setText(kVendor, vendor);
    setText(kCategory, categoryText(description.category));
    setText(kWebsite, website);
    setFlag(kHasWebsite, !website.isEmpty());
    // Reads classId, so it has to follow the assignment above.
    updateFavorite();
    setText(kDescription, text);
    setFlag(kHasDescription, !text.isEmpty());
    return true;
}

FileInfoFactory* makePlugInFileInfoFactory() {
    return new FileInfoFactory(
        [](const Url& location) -> IFileInfoComponent* {
            UID id;
            if (!PlugInFileInfo::classOf(location, id)) return nullptr;
            auto info = makeRef<PlugInFileInfo>();
            if (!info->setFile(location)) return nullptr;
            // The local reference ends with the lambda; this extra one keeps the component alive
            // and passes to the caller.
            info->retain();
            return info.get();
        },
        false);
}

} // namespace tz

/*
 * Saves package information with its resources into a package and loads it back, from a folder and
 * from a zip file. An ArchiveHandler wraps the package; save() puts the meta information and the
 * resources into it, and writePackage() then brings them to the location. For loading, resources
 * have to be attached to the info first, since load() fills the objects it already holds. The
 * other tests cover missing or damaged meta information, lookup by id, cloning and construction
 * from an attribute list.
 */
#include "foundation/storage/files/PackageInfo.h"

#include "foundation/storage/url/tests/FileTestSupport.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/storage/files/ArchiveHandler.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/testing/StorageTesting.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/system/files/FileSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

using filetest::TemporaryFolder;

/** A resource document holding one text; without a format it cannot be saved into a package. */
class IconDocument : public StorableObject {
    DECLARE_CLASS(IconDocument, StorableObject)
public:
    String pixels;
    bool hasFormat = true;

    // Answering false here is what keeps an object out of the package: the round trip below finds
    // no item for it, although its path is still recorded.
    bool getFormat(FileType& format) const override { return hasFormat && StorableObject::getFormat(format); }
    bool save(const Storage& storage) const override {
        storage.getAttributes().setAttribute("pixels", Variant(pixels));
        return true;
    }
    // The answer is true whether or not the attribute was there, so tests have to look at pixels
    // to learn if anything was read.
    bool load(const Storage& storage) override {
        storage.getAttributes().getString("pixels", pixels);
        return true;
    }
};
DEFINE_CLASS(IconDocument, StorableObject, "IconDocument");
CLASS_INITIALIZER(IconDocument) = ClassDescription::Initializer(IconDocument::typeInfo).done();

ObjectRef<IconDocument> makeIcon(const char* pixels) {
    ObjectRef<IconDocument> icon;
    icon = makeRef<IconDocument>();
    icon->pixels = String(pixels);
    return icon;
}

using test::readItem;

// Drops the answer of getString(), so a name that is not there is not reported as such; callers
// compare the text instead.
String textOf(const PackageInfo& info, const char* name) {
    String text;
    info.getString(name, text);
    return text;
}

TEST(PackageInfoTest, RoundTripsThroughFolderAndZipPackages) {
    struct Case {
        const char* name;
        std::int32_t format;
    };
    // The same steps run for both formats, each in a fresh temporary folder, so no package can see
    // items of the other.
    const Case cases[] = {{"folder", IPackage::kFolderFormat}, {"preset.zip", IPackage::kZipFormat}};
    for (const Case& c : cases) {
        TemporaryFolder folder;
        const std::string location = folder.at(c.name);
        {
            // The writing side has a block of its own: package, handler and info are released
            // before the same location is opened again for reading.
            ObjectRef<IPackage> package;
            package.adopt(ZorvCreatePackage(location.c_str(), c.format));
            ASSERT_NE(package.get(), nullptr) << c.name;
            ObjectRef<ArchiveHandler> handler;
            handler = makeRef<ArchiveHandler>(package);
            ObjectRef<PackageInfo> info;
            info = makeRef<PackageInfo>();
            info->setAttribute("Package:Title", Variant(String("Warm Strings")).share());
            info->setAttribute("Package:Version", Variant(std::int64_t{3}));
            ObjectRef<IconDocument> icon = makeIcon("red green blue");
            ObjectRef<IconDocument> formatless = makeIcon("never saved");
            // Has to be set before save(), which is when the format decides whether the object is
            // stored.
            formatless->hasFormat = false;
            // The id becomes an attribute whose value is the path. After loading, "Package:Icon"
            // therefore reads as "images/packageicon.png", while the object itself is reached
            // through getResource().
            info->registerResource("Package:Icon", String("images/packageicon.png"), icon);
            info->registerResource("Package:Other", String("other.xml"), formatless);
            EXPECT_TRUE(info->save(*handler)) << c.name;
            // Has to follow save(), which for a zip package only queues the items and leaves no
            // file behind.
            EXPECT_TRUE(package->writePackage()) << c.name;
        }

        ObjectRef<IPackage> package;
        package.adopt(ZorvOpenPackage(location.c_str()));
        ASSERT_NE(package.get(), nullptr) << c.name;
        // The object without a format made no item, yet save() still succeeded and its path is
        // found among the attributes below.
        EXPECT_FALSE(package->itemExists("other.xml")) << c.name;
        ObjectRef<ArchiveHandler> handler;
        handler = makeRef<ArchiveHandler>(package);
        const std::string document = readItem(*handler, PackageInfo::kMetaInfoPath);
        // Looks into the stored document itself, so that a fault shared by save() and load() could
        // not hide a wrong root element.
        EXPECT_NE(document.find("<MetaInformation"), std::string::npos) << document;

        ObjectRef<PackageInfo> loaded;
        loaded = makeRef<PackageInfo>();
        // Starts with no pixels, so the text expected at the end can only come from the package.
        ObjectRef<IconDocument> icon = makeIcon("");
        // Attached before load(), with the same path as when saving, because the path tells load()
        // which item belongs to this object. "Package:Other" is not attached and comes back as an
        // attribute only.
        loaded->addResource(new PackageResource("Package:Icon", String("images/packageicon.png"), icon));
        ASSERT_TRUE(loaded->load(*handler)) << c.name;
        EXPECT_EQ(textOf(*loaded, "Package:Title"), String("Warm Strings"));
        // The number was set as a 64-bit integer and has to be readable as one after its way
        // through the XML text.
        EXPECT_EQ(Attributes::getNumberAsInt64(*loaded, "Package:Version"), 3);
        EXPECT_EQ(textOf(*loaded, "Package:Icon"), String("images/packageicon.png"));
        EXPECT_EQ(textOf(*loaded, "Package:Other"), String("other.xml"));
        EXPECT_EQ(icon->pixels, String("red green blue")) << c.name;
    }
}

TEST(PackageInfoTest, SavingWithoutResourcesQueuesOnlyTheMetaInformation) {
    TemporaryFolder folder;
    ObjectRef<IPackage> package;
    package.adopt(ZorvCreatePackage(folder.at("p.zip").c_str(), IPackage::kZipFormat));
    ObjectRef<ArchiveHandler> handler;
    handler = makeRef<ArchiveHandler>(package);
    ObjectRef<PackageInfo> info;
    info = makeRef<PackageInfo>();
    EXPECT_TRUE(info->save(*handler));
    // The single item is the meta information. A package without resources must not gain entries
    // for them.
    ASSERT_EQ(package->countItems(), 1);
    std::string path;
    EXPECT_TRUE(package->getItemPath(0, path));
    EXPECT_EQ(path, "metainfo.xml");
    EXPECT_FALSE(folder.exists("p.zip")); // queued, not written
}

TEST(PackageInfoTest, LoadingReportsMissingAndBrokenMetaInformation) {
    TemporaryFolder folder;
    // This package has the icon but no meta information, so load() fails while the icon is still
    // read.
    folder.write("empty/images/packageicon.png", "<IconDocument pixels=\"loaded anyway\"/>");
    // Cut off inside a tag, so the XML cannot be parsed.
    folder.write("broken/metainfo.xml", "<MetaInformation><Attribute id=\"x\"");
    // Well-formed XML, but its root element is not the one that the meta information is saved
    // under.
    folder.write("wrong/metainfo.xml", "<Settings/>");
    struct Case {
        const char* package;
        bool reported;
    };
    // A package without the document is no reason for a message; a document that is there but
    // cannot be used is. The result of load() is false in all three rows, so only the debug output
    // tells them apart.
    const Case cases[] = {{"empty", false}, {"broken", true}, {"wrong", true}};
    for (const Case& c : cases) {
        ObjectRef<IPackage> package;
        package.adopt(ZorvOpenPackage(folder.at(c.package).c_str()));
        ObjectRef<ArchiveHandler> handler;
        handler = makeRef<ArchiveHandler>(package);
        ObjectRef<PackageInfo> info;
        info = makeRef<PackageInfo>();
        ObjectRef<IconDocument> icon = makeIcon("kept");
        info->addResource(new PackageResource("Package:Icon", String("images/packageicon.png"), icon));

        // Set up before load() so that the message is caught, and made anew for each case so that
        // output of an earlier one cannot count.
        DebugCapture capture;
        EXPECT_FALSE(info->load(*handler)) << c.package;
        const bool reported =
            capture.output().find("Failed to load \"metainfo.xml\" from package!\n") != std::string::npos;
        EXPECT_EQ(reported, c.reported) << c.package << ": " << capture.output();
        // Resources are loaded all the same; a missing one keeps its object as it was.
        EXPECT_EQ(icon->pixels, String(std::string(c.package) == "empty" ? "loaded anyway" : "kept"));
    }
}

TEST(PackageInfoTest, ResourcesAndAttributes) {
    ObjectRef<IconDocument> first = makeIcon("first");
    ObjectRef<IconDocument> second = makeIcon("second");
    ObjectRef<PackageInfo> info;
    info = makeRef<PackageInfo>();
    info->addResource(new PackageResource("Package:Icon", String("a.png"), first));
    // Uses an id that is already taken. The list keeps both entries and getResource() answers with
    // the earlier one, so the order of adding counts.
    info->addResource(new PackageResource("Package:Icon", String("b.png"), second));
    // An entry may hold no object. Looking it up gives null, the same answer as for an unknown id.
    info->addResource(new PackageResource("Package:Empty", String("c.png"), nullptr));
    EXPECT_EQ(info->getResource("Package:Icon"), static_cast<IStorable*>(first.get()));
    EXPECT_EQ(info->getResource("Package:Empty"), nullptr);
    // "Package:IconSet" merely begins with a known id, so this fails if ids are compared by their
    // start instead of in full.
    EXPECT_EQ(info->getResource("Package:IconSet"), nullptr);
    EXPECT_EQ(info->getResource(nullptr), nullptr);

    ObjectRef<IPackageInfo> face;
    // The interface reached through asUnknown() has to give the same object as the direct call.
    face.adopt(tz::queryInterface<IPackageInfo>(info->asUnknown()));
    ASSERT_NE(face.get(), nullptr);
    EXPECT_EQ(face->getResource("Package:Icon"), static_cast<IStorable*>(first.get()));

    // A clone has copies of the resources, which share the objects.
    ObjectRef<Object> copy;
    copy.adopt(info->clone());
    auto* clone = static_cast<PackageInfo*>(copy.get());
    // The count includes the entry with the repeated id and the one without an object; cloning
    // does not tidy the list.
    EXPECT_EQ(clone->getResources().count(), 3);
    EXPECT_EQ(clone->getResource("Package:Icon"), static_cast<IStorable*>(first.get()));

    // Made from an attribute list: copies of the attributes and no resources.
    ObjectRef<Attributes> source;
    source = makeRef<Attributes>();
    source->setAttribute("Package:Title", Variant(String("Title")).share());
    source->setAttribute("Package:Rating", Variant(std::int64_t{5}));
    ObjectRef<PackageInfo> made;
    made = makeRef<PackageInfo>(*source);
    EXPECT_EQ(made->countAttributes(), 2);
    EXPECT_EQ(textOf(*made, "Package:Title"), String("Title"));
    EXPECT_TRUE(made->getResources().isEmpty());
    // Changed after the copy was made: made has to keep "Title", which shows that it holds values
    // of its own and not a link to source.
    source->setAttribute("Package:Title", Variant(String("Changed")).share());
    EXPECT_EQ(textOf(*made, "Package:Title"), String("Title"));

    EXPECT_NE(ClassList::instance().findByName("PackageInfo"), nullptr);
}

} // namespace
} // namespace tz

// The image collection: named images with a category each, read from a folder of PNG and SVG files
// (one sub-folder per category), as the channel icons are.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <vector>

namespace tz {

/** The image collection's face. Main thread. */
class IImageCollection : public IUnknown {
public:
    static constexpr UID iid{0xE9251115, 0x33A3, 0x408E, 0x88, 0x91, 0xBC, 0x18, 0xAC, 0x0C, 0x7E, 0x81};

    /** loadFolder flags: each sub-folder of the folder is a category named as the folder (without it the
        folder's own files are read, without category); an image that cannot be read is left out (without
        it such an image refuses the whole load). */
    enum LoadFlags : std::int32_t { kCategoryFolders = 1, kSkipUnreadable = 4 };
    /** Most images a collection holds, and the largest image file it reads. */
    static constexpr std::int32_t kMaxImages = 4096;
    static constexpr std::int64_t kMaxFileSize = 4 * 1024 * 1024;

    /** Replaces the collection with the images of folder, named by their file names without ".png" or
        ".svg" (other files, links and hidden entries are passed over, and so are the files that the
        "filefilter.xml" of their folder leaves out); collectionName names the whole.
        False, with the collection as it was, when the folder cannot be read, an image cannot be read
        without kSkipUnreadable, or more than kMaxImages images are found. */
    virtual bool loadFolder(const char* folder, const String& collectionName, std::int32_t flags) = 0;
    /** Appends one image (retained); false for no image, an empty name or a full collection. */
    virtual bool addImage(const String& name, const String& category, IImage* image) = 0;
    virtual void removeAll() = 0;

    virtual const String& getCollectionName() const = 0;
    virtual std::int32_t countImages() const = 0;
    /** Not retained; null past the end. */
    virtual IImage* getImage(std::int32_t index) const = 0;
    /** Empty past the end. */
    virtual const String& getImageName(std::int32_t index) const = 0;
    virtual const String& getCategory(std::int32_t index) const = 0;
    /** The first entry of that name, or -1. */
    virtual std::int32_t findImage(const String& name) const = 0;
    /** The entry holding this very image object, or -1. */
    virtual std::int32_t indexOfImage(const IImage* image) const = 0;

protected:
    ~IImageCollection() = default;
};

/** The image collection class {193761D7-…}. */
class ImageCollection : public Implements<Object, IImageCollection> {
    DECLARE_CLASS(ImageCollection, Object)
public:
    static constexpr UID kClassID{0x193761D7, 0xDD8C, 0x4B28, 0xB2, 0x91, 0xCA, 0x52, 0x85, 0x7F, 0x27, 0x04};

    bool loadFolder(const char* folder, const String& collectionName, std::int32_t flags) override;
    bool addImage(const String& name, const String& category, IImage* image) override;
    void removeAll() override {
        TZ_ASSERT_MAIN_THREAD();
        entries.clear();
    }

    const String& getCollectionName() const override {
        TZ_ASSERT_MAIN_THREAD();
        return collectionName;
    }
    std::int32_t countImages() const override {
        TZ_ASSERT_MAIN_THREAD();
        return static_cast<std::int32_t>(entries.size());
    }
    IImage* getImage(std::int32_t index) const override;
    const String& getImageName(std::int32_t index) const override;
    const String& getCategory(std::int32_t index) const override;
    std::int32_t findImage(const String& name) const override;
    std::int32_t indexOfImage(const IImage* image) const override;

private:
    struct Entry {
        String name;
        String category;
        ObjectRef<IImage> image;
    };
    const Entry* entryAt(std::int32_t index) const TZ_REQUIRES(theMainThread);

    std::vector<Entry> entries TZ_GUARDED_BY(theMainThread);
    String collectionName TZ_GUARDED_BY(theMainThread);
};

} // namespace tz

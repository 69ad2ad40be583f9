// The faces of the parameters that carry more than a number — command, colour, palette holder, image and
// text-model providers, alias, the menu-hook object list — and the faces they ask their values for
// (palettes, colour palettes, text models).
#pragma once

#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

class IParameter;
class IImage;
class String;

/** A command parameter's binding to a command of the command table. */
class ICommandParameter : public IUnknown {
public:
    static constexpr UID iid{0xA99CC915, 0x729D, 0x4ED8, 0xA8, 0xA2, 0x54, 0x9A, 0x6D, 0x30, 0x9A, 0x13};

    virtual const char* getCommandCategory() const = 0;
    virtual const char* getCommandName() const = 0;
    /** Stores both texts; no announcement. */
    virtual void setCommand(const char* category, const char* name) = 0;
    /** Checks whether the command can run now and enables or disables the parameter by the answer. */
    virtual bool updateEnabled() = 0;

protected:
    ~ICommandParameter() = default;
};

/** A colour parameter's 32-bit colour word, ARGB as the host has it: alpha in the top byte, then red, green,
    blue (Color::fromArgb draws it). */
class IColorParameter : public IUnknown {
public:
    static constexpr UID iid{0x82B6BB43, 0xB4ED, 0x4D1C, 0xB1, 0xAB, 0x1B, 0x25, 0x25, 0x4C, 0xC3, 0x73};

    virtual void getColor(std::uint32_t& color) const = 0;
    virtual void setColor(std::uint32_t color, bool update) = 0;

protected:
    ~IColorParameter() = default;
};

/** Any palette (colours, tools): what a palette parameter takes its number of entries from. */
class IPalette : public IUnknown {
public:
    static constexpr UID iid{0xBC2A3778, 0x2BB7, 0x4144, 0x93, 0x2D, 0xDD, 0x5E, 0x85, 0xF4, 0x14, 0x15};

    /** The number of entries. */
    virtual std::int32_t countEntries() const = 0;
    /** A palette of icons: columns, and width and height raised to the size of its largest icon; false for
        one without icons (colours). */
    virtual bool getCellSize(std::int32_t& /*columns*/, std::int32_t& /*width*/,
                             std::int32_t& /*height*/) const {
        return false;
    }
    /** The icon of an entry (no new reference), or null. */
    virtual IImage* getIcon(std::int32_t /*index*/) const { return nullptr; }
    /** The title of an entry; false for none. */
    virtual bool getTitle(String& /*title*/, std::int32_t /*index*/) const { return false; }

protected:
    ~IPalette() = default;
};

/** A colour palette as the colour parameters step through it and the colour picker edits it, operation
    by operation in this order. Colours are 32-bit colour words (red in the low byte, alpha in the top).
    Observers hear "changed" when the colours change. The editing operations answer false where the
    palette cannot change (a fixed palette keeps the defaults). */
class IColorPalette : public IUnknown {
public:
    static constexpr UID iid{0xF1B7737D, 0x26CA, 0x45CE, 0x93, 0x38, 0x1C, 0x69, 0x3C, 0x17, 0xD6, 0x50};

    /** The most colours a palette holds; insertions beyond are cut. */
    static constexpr std::int32_t kMaxColors = 4096;

    /** 1. */
    virtual std::int32_t countColors() const = 0;
    /** 2. The colour at index; false (out unchanged) outside the palette. */
    virtual bool getColorAt(std::uint32_t& color, std::int32_t index) const = 0;
    /** 3. The first index holding color, or -1. */
    virtual std::int32_t indexOf(std::uint32_t color) const {
        std::uint32_t value = 0;
        for (std::int32_t i = 0, n = countColors(); i < n; ++i)
            if (getColorAt(value, i) && value == color) return i;
        return -1;
    }
    /** 4. Colours and drawing metrics from a visual style (an object answering its face). */
    virtual bool initFromStyle(IUnknown* /*style*/) { return false; }
    /** 5. Inserts count colours before index (-1: at the end). */
    virtual bool insertColors(const std::uint32_t* /*colors*/, std::int32_t /*count*/,
                              std::int32_t /*index*/) {
        return false;
    }
    /** 6. The colour at index, transparent black outside. */
    virtual std::uint32_t getColor(std::int32_t index) const {
        std::uint32_t value = 0;
        return getColorAt(value, index) ? value : 0;
    }
    /** 7., 8. The colour that follows current (respectively precedes it); false when there is none. */
    virtual bool getNextColor(std::uint32_t& next, std::uint32_t current) const = 0;
    virtual bool getPreviousColor(std::uint32_t& previous, std::uint32_t current) const = 0;
    /** 9. Removes count colours from start (-1: to the end). */
    virtual bool removeColors(std::int32_t /*start*/, std::int32_t /*count*/) { return false; }

protected:
    ~IColorPalette() = default;
};

/** The GUI library's palette object (made by class identifier, answering IPalette and IColorPalette). */
inline constexpr UID kColorPaletteClass{0x26368A5A, 0x631F, 0x49E9, 0xA0, 0x77, 0x30,
                                        0x4D,       0x7B,   0x3E,   0x2C, 0x85};

/** The palette that a list, colour or image parameter keeps for its views. */
class IPaletteHolder : public IUnknown {
public:
    static constexpr UID iid{0x9226D84D, 0xAE00, 0x4BAA, 0xB8, 0x38, 0xFF, 0xF0, 0x17, 0x02, 0xB3, 0x34};

    /** No new reference; null without a palette. */
    virtual IPalette* getPalette() const = 0;
    /** Retains the new palette and releases the old one; null removes it. */
    virtual void setPalette(IPalette* palette) = 0;

protected:
    ~IPaletteHolder() = default;
};

/** An image parameter's image (an object answering IImage). */
class IImageProvider : public IUnknown {
public:
    static constexpr UID iid{0x9E539BC2, 0x6155, 0x4851, 0x8A, 0xDD, 0x5B, 0x10, 0x83, 0x57, 0x0A, 0xB1};

    /** No new reference; null without an image. */
    virtual IImage* getImage() const = 0;
    virtual void setImage(IImage* image, bool update) = 0;

protected:
    ~IImageProvider() = default;
};

/** An editable text held elsewhere (lyrics, descriptions). */
class ITextModel : public IUnknown {
public:
    static constexpr UID iid{0xD1C7DCB2, 0x71D8, 0x44B0, 0xA7, 0x1D, 0x32, 0x17, 0xF3, 0xB9, 0x03, 0xAE};

    /** Writes the whole text into out. */
    virtual void getText(String& out) const = 0;
    /** Replaces the whole text. */
    virtual void setText(const String& text) = 0;

protected:
    ~ITextModel() = default;
};

/** A text-model parameter's model. */
class ITextModelProvider : public IUnknown {
public:
    static constexpr UID iid{0x694A2C48, 0x7E84, 0x434A, 0x85, 0xC4, 0x98, 0xFB, 0x5C, 0x80, 0x6D, 0x68};

    /** No new reference; null without a model. */
    virtual ITextModel* getTextModel() const = 0;
    virtual void setTextModel(ITextModel* model, bool update) = 0;

protected:
    ~ITextModelProvider() = default;
};

/** A parameter that stands for another one. */
class IAliasParameter : public IUnknown {
public:
    static constexpr UID iid{0x18DE48EE, 0x1B7A, 0x462F, 0x9E, 0x24, 0xF9, 0x38, 0x6D, 0xB8, 0x92, 0xEA};

    /** The parameter to stand for, or null; refused when its chain of originals leads back here. */
    virtual void setOriginal(IParameter* original) = 0;
    virtual bool hasOriginal() const = 0;

protected:
    ~IAliasParameter() = default;
};

/** The hooks around the showing of a menu parameter's menu, with the objects that menu parameters of
    other parts list. The member's owner keeps it alive: retain and release count nothing. */
class IParamObjectList : public IUnknown {
public:
    static constexpr UID iid{0xC8B4992D, 0xF767, 0x457D, 0xB5, 0x2F, 0xCA, 0x2C, 0x3A, 0xBE, 0xB4, 0x0C};

    /** Before the menu is shown; nothing by default. */
    virtual void menuOpening() = 0;
    /** After it closed; nothing by default. */
    virtual void menuClosed() = 0;
    virtual std::int32_t countObjects() const = 0;
    /** No new reference; null past the end. */
    virtual IUnknown* getObjectAt(std::int32_t index) const = 0;

protected:
    ~IParamObjectList() = default;
};

} // namespace tz

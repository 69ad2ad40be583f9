// The help manager (help mode, help information shown or cleared, topics, context help) and the help
// information object that collects what an input does.
#pragma once

#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

class IString;

inline constexpr UID kHelpInformationClass{0x5196ABAE, 0xBCF5, 0x403F, 0xA1, 0x9A, 0xDB,
                                           0xBC,       0xC8,   0xF9,   0xE6, 0xB2};

/** Entries of (input code, flags, text): what an input (a click, the wheel, the wheel with the zoom key)
    does where the pointer is. */
class IHelpInformation : public IUnknown {
public:
    static constexpr UID iid{0x4652FD17, 0x9482, 0x4A8E, 0xB7, 0x46, 0xD0, 0x09, 0x51, 0xC0, 0xFF, 0x01};

    /** Input codes the views use: the wheel, the wheel with the zoom key. */
    enum InputCode : std::int32_t { kWheel = 0x100000, kZoomWheel = 0x100010 };

    /** Appends an entry (the text is copied); flags: 0. */
    virtual void addEntry(std::int32_t code, std::int32_t flags, const IString* text) = 0;
    virtual std::int32_t countEntries() const = 0;
    /** The entry's code, or 0 outside the entries. */
    virtual std::int32_t getCode(std::int32_t index) const = 0;
    /** The entry's text (UTF-8), or null outside the entries. */
    virtual const char* getText(std::int32_t index) const = 0;

protected:
    ~IHelpInformation() = default;
};

/** The help manager, a face of an object the GUI keeps. Main thread only. */
class IHelpManager : public IUnknown {
public:
    static constexpr UID iid{0x583282B5, 0x6949, 0x445E, 0x91, 0x01, 0x3C, 0x44, 0x57, 0x7E, 0xC0, 0x03};

    /** Whether help is shown (the help view is open): views then hand it information. */
    virtual bool isHelpMode() const = 0;
    virtual void setHelpMode(bool on) = 0;
    /** Shows the information (retained until replaced); null clears the display. Nothing while help is
        not shown. */
    virtual void showInformation(IHelpInformation* information) = 0;
    /** What is shown (not retained), or null. */
    virtual IHelpInformation* getShownInformation() const = 0;
    /** Opens a help topic ("Contents", "Keyboard Shortcuts"); false for an empty topic. */
    virtual bool showTopic(const char* topic) = 0;
    /** Opens the help for what is under the pointer. */
    virtual bool showContextHelp() = 0;
    /** The last topic opened (UTF-8), empty when none. */
    virtual const char* getLastTopic() const = 0;
    /** Whether controls that show tooltips on their own show them (on until switched off). */
    virtual bool areTooltipsOn() const = 0;
    virtual void setTooltipsOn(bool on) = 0;

protected:
    ~IHelpManager() = default;
};

IHelpManager& ZorvGetHelpManager();

} // namespace tz

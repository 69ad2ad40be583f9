// The GUI's folder selector as the path components use it: made by class identifier, started at a folder,
// run modally or as an asynchronous operation whose result is non-zero when the user chose a folder.
#pragma once

#include "platform/base/Async.h"
#include "platform/base/Unknown.h"

namespace tz {

class IString;

inline constexpr UID kFolderSelectorClass{0x898FBF4D, 0x015D, 0x4754, 0x93, 0x0A, 0xF1,
                                          0x7A,       0xA7,   0x00,   0x82, 0xFC};

class IFolderSelector : public IUnknown {
public:
    static constexpr UID iid{0x487EC5B4, 0x196B, 0x48F5, 0x86, 0x00, 0xE6, 0x41, 0xEB, 0xA2, 0xB9, 0x21};

    /** The folder shown first (UTF-8 POSIX path; empty: the selector's own choice). */
    virtual void setFolder(const char* path) = 0;
    /** Shows the selector until the user answers: true when a folder was chosen. */
    virtual bool run(const IString* title) = 0;
    /** Shows the selector without blocking: a new operation (count 1) whose result is non-zero when a
        folder was chosen, or null when it cannot be shown that way. */
    virtual IAsyncOperation* runAsync(const IString* title) = 0;
    /** The folder chosen (UTF-8 POSIX path), empty before a choice. */
    virtual const char* getFolder() const = 0;

protected:
    ~IFolderSelector() = default;
};

} // namespace tz

// The inter-process semaphore of the single-instance check: a lock file that one process of the user holds
// at a time, freed by the system when that process ends, crashed or not (and removed by it when it closes
// the semaphore); and where its hand-over channel lives beside it.
#pragma once

#include "platform/base/ObjectRef.h"
#include "platform/base/Unknown.h"

#include <string>

namespace tz {

class IIPCSemaphore : public IUnknown {
public:
    static constexpr UID iid{0x5B0F0C41, 0x3E6A, 0x4B7C, 0x9A, 0x51, 0x0D, 0x7E, 0x42, 0x8C, 0x11, 0x6F};

    /** Takes the semaphore called name. Answers true when another process holds it already (this one then
        holds nothing); false when this one holds it now, and also when the lock folder cannot be used (a
        warning goes to the debug output: the program runs rather than refuse to start). Opening again
        closes what was held first. */
    virtual bool open(const char* name) = 0;
    /** Gives the semaphore back and removes its lock file; nothing when none is held. */
    virtual void close() = 0;
    /** Whether this object holds its semaphore. */
    virtual bool isHeld() const = 0;

protected:
    ~IIPCSemaphore() = default;
};

/** A new semaphore object, holding nothing yet. Releasing it closes it. */
[[nodiscard]] ObjectRef<IIPCSemaphore> ZorvCreateIPCSemaphore();

/** The folder of lock files and hand-over sockets: $XDG_RUNTIME_DIR when it is an absolute path to a folder
    of this user that nobody else may enter; else the application's configuration folder ('Apps'), made
    with mode 0700 when missing. False (out empty) when neither can be used. */
bool ZorvGetInstanceFolder(std::string& out);

/** The path of the lock file ("<name>.lock") and of the hand-over socket ("<name>.socket") in the instance
    folder; name is made a legal file name first ("instance" when nothing of it is left). False when there
    is no instance folder. */
bool ZorvGetInstanceLockPath(const char* name, std::string& out);
bool ZorvGetInstanceSocketPath(const char* name, std::string& out);

/** Marks the file now at path as this process's hand-over socket (in place of one marked before), so that
    ZorvGiveBackInstanceFiles removes it; an empty path unmarks it. Any thread. */
void ZorvNoteInstanceSocket(const std::string& path);

/** For an end that cannot go through the main thread (stuck in a call that does not return): removes the
    lock files this process's semaphores hold and the marked hand-over socket, each only while its path
    still names the file this process made. Any thread; the process must end right after, which frees the
    locks themselves. */
void ZorvGiveBackInstanceFiles();

/** The name the last open of any semaphore of this process asked for ("" before one): a second start finds
    the running instance's hand-over socket by it. */
std::string ZorvGetInstanceName();

} // namespace tz

// For tests that need the permission bits to stop the administrator too (tests often run as root).
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tz::test {

/** While it lives, the calling thread meets the permission bits as any user does: the administrator's
    bypass of them (the effective capabilities to override and to read) is set aside for this thread. */
class PermissionBitsApply {
public:
    PermissionBitsApply() {
        if (::geteuid() != 0) return;
        header.version = _LINUX_CAPABILITY_VERSION_3;
        header.pid = 0;
        if (::syscall(SYS_capget, &header, saved) != 0) return;
        __user_cap_data_struct reduced[2] = {saved[0], saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        restore = ::syscall(SYS_capset, &header, reduced) == 0; // this thread only
    }
    ~PermissionBitsApply() {
        if (restore) ::syscall(SYS_capset, &header, saved);
    }
    PermissionBitsApply(const PermissionBitsApply&) = delete;
    PermissionBitsApply& operator=(const PermissionBitsApply&) = delete;

private:
    __user_cap_header_struct header{};
    __user_cap_data_struct saved[2]{};
    bool restore = false;
};

} // namespace tz::test

// What the system tells about this device: its model, an identifier of this installation and the
// computer's name.
#pragma once

#include <string>

namespace tz {

/** The keys under which the system information reports the two device values. */
inline constexpr const char* kSystemDeviceModel = "DeviceModel";
inline constexpr const char* kSystemDeviceIdentifier = "DeviceIdentifier";

/** The file below the settings folder that keeps the installation's identifier. */
inline constexpr const char* kDeviceIdentifierFileName = "device-identifier";

/** The kind of device: the operating system's name and the machine's architecture ("Linux x86_64"). */
std::string ZorvGetDeviceModel();

/** A random identifier ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}") made the first time it is asked for and
    kept in the user's settings folder, so it stays the same for this installation and says nothing about
    the machine or its hardware. A missing or damaged file is replaced by a new identifier; when the folder
    cannot be written, the identifier lives for this process only. */
std::string ZorvGetDeviceIdentifier();

/** The value of a system information key (kSystemDeviceModel or kSystemDeviceIdentifier); false (out
    empty) for any other key. */
bool ZorvGetSystemInformation(const char* key, std::string& out);

/** The computer's network name as the system reports it; empty when unknown. */
std::string ZorvGetComputerName();

} // namespace tz

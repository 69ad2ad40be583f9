// The system folders of the system library: where the program keeps its own files (settings, presets,
// the user's content, the installed data), found by four-character kind, the creator text written into
// shared documents, and the file utility that turns any text into a name a file can carry.
#pragma once

#include "platform/base/Result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tz {

/** The folder kinds the program asks for. */
enum SystemFolderKind : std::uint32_t {
    kSystemFolderApplication = fourCC("Apps"), // the application's own folder of settings and documents
    kSystemFolderSettings = fourCC("Sett"),    // the folder that settings kept in sub-folders go below
    kSystemFolderContent = fourCC("Cont"),     // the user's content: presets and other documents they make
    kSystemFolderDeployment = fourCC("Depl"),  // the data installed with the program (factory presets)
    kSystemFolderPlugIns = fourCC("Plug"),     // the system's plug-in folder: <'Depl'>/plugins
    kSystemFolderDesktop = fourCC("Desk"),     // the user's desktop
    kSystemFolderDocuments = fourCC("Docs"),   // the user's documents
    kSystemFolderMusic = fourCC("Msic")        // the user's music
};

/** The POSIX path of a system folder, without a trailing "/". The folder is not created.
    - 'Apps' and 'Sett': $XDG_CONFIG_HOME/<application folder name>; without an absolute $XDG_CONFIG_HOME,
      $HOME/.config is used, and without an absolute $HOME the account's home folder.
    - 'Cont': the folder ZorvSetSystemFolder chose, else $XDG_DATA_HOME/<application folder name>, with
      $HOME/.local/share in place of a missing or relative $XDG_DATA_HOME.
    - 'Depl': the folder ZorvSetSystemFolder chose, else <prefix>/share/<application folder name>, where
      <prefix> is the folder above the executable's folder (/usr for /usr/bin/program).
    - 'Plug': "plugins" in the 'Depl' folder. Scans find what is there; no code is ever loaded from it.
    - 'Desk', 'Docs', 'Msic': XDG_DESKTOP_DIR, XDG_DOCUMENTS_DIR and XDG_MUSIC_DIR of
      $XDG_CONFIG_HOME/user-dirs.dirs (read as text, never run: "$HOME/..." or an absolute path in double
      quotes, backslash escapes undone); the home folder when the file, the line or a usable value is
      missing. A value with a ".." component, lines above 4096 bytes and the file past 64 KiB are skipped.
    The environment is read on every call, so tests can point it elsewhere. False (out empty) for an
    unknown kind or when no home folder (no executable, for 'Depl') can be found. */
bool ZorvGetSystemFolder(std::uint32_t kind, std::string& out);

/** Replaces the default of 'Cont' (the user's choice of content folder) or 'Depl' (tests, or a program
    run from where it was built) with an absolute path; null or "" goes back to the default. False, and
    nothing changed, for another kind or a relative path. */
bool ZorvSetSystemFolder(std::uint32_t kind, const char* path);

/** The text written as the creator of documents the user shares: the application's name (what
    ZorvSetApplicationFolderName was given, before it was made a legal file name), else the default folder
    name. Never the account or host name: such files travel to other people. */
std::string ZorvGetCreatorText();

/** The target of the symbolic link at path, whole however long it is; empty when path is no link or
    cannot be read. */
std::string ZorvReadLink(const char* path);
/** Replaces readlink(2) under ZorvReadLink and ZorvGetExecutablePath (tests: a link longer than this
    system lets one be, which a reader that took a full buffer for the whole target would cut): reader
    copies at most size bytes of the target into buffer and answers how many, or -1. An empty function
    restores readlink. */
void ZorvSetLinkReaderForTesting(
    std::function<std::int64_t(const char* path, char* buffer, std::size_t size)> reader);

/** The POSIX path of the program's executable file; empty when the system cannot tell. */
std::string ZorvGetExecutablePath();

/** The name of the program's folder below the configuration home: what ZorvSetApplicationFolderName set,
    else the executable's file name, else "zadavu". */
std::string ZorvGetApplicationFolderName();
/** Sets the folder name (made legal with ZorvMakeLegalFileName); null or a name with nothing legal in it
    goes back to the default. */
void ZorvSetApplicationFolderName(const char* name);

/** The longest legal name, in bytes, so that an extension still fits the common 255-byte limit. */
inline constexpr std::size_t kMaxLegalFileNameLength = 200;

/** name (UTF-8) made into one file-name component that every common file system accepts: "/", "\\", ":",
    "*", "?", "\"", "<", ">", "|", control characters and bytes that are not UTF-8 become "_"; spaces and
    dots at either end are dropped (so "." and ".." become empty, and no hidden file is made); the result is
    cut to kMaxLegalFileNameLength bytes without splitting a character. May be empty; null gives the empty
    text. */
std::string ZorvMakeLegalFileName(const char* name);

} // namespace tz

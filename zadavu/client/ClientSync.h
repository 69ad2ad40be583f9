// Helpers of the client's synchronisation: the palettes the server sends given to colour parameters, and the
// checked readers of the lists a component state carries (texts, colours, shared string lists).
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "framework/application/parameters/IParamFaces.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tz {

class IAttributes;
class ICStringDictionary;
class IParameter;
class Variant;

/** Limits on what one component state may make the client do; what lies beyond them is cut. */
namespace ClientSyncLimits {
/** The most item texts a list parameter takes from one "strings" entry. */
inline constexpr std::int32_t kMaxListTexts = 4096;
/** The most colours of one palette. */
inline constexpr std::int32_t kMaxPaletteColors = 1024;
/** The most bytes of a range's curve or units name (the "PR" field less its terminating zero). */
inline constexpr std::size_t kMaxRangeName = 31;
/** The most entries a server menu may hand to the menu reader, and how deep its nested lists may go. */
inline constexpr std::int32_t kMaxMenuEntries = 20000;
inline constexpr std::int32_t kMaxMenuDepth = 12;
} // namespace ClientSyncLimits

namespace ClientSync {

/** The colours of a palette list: each number's low 32 bits (signed and unsigned forms give the same
    colour); items that are no number are skipped, and the list is cut to kMaxPaletteColors. False when
    value is no list. */
bool readColorList(const Variant& value, std::vector<std::uint32_t>& colors);

/** The texts of a list of texts, cut to kMaxListTexts; items that are no text are skipped. False when value
    is no list. */
bool readTextList(const Variant& value, std::vector<String>& texts);

/** The list that a "strings" entry names: the entry itself when it is a list; for an integer, the list
    held by the item at that index of the shared lists (null, or an index outside them, gives null). */
IUnknown* resolveStringList(const Variant& entry, IUnknown* sharedStrings);

/** The shared string lists of a message: the list "strings" of its object "shared"; null when either is
    missing or of another kind. No new reference. */
IUnknown* findSharedStrings(const IAttributes& message);

/** Gives the colours, the host's ARGB words, to a colour parameter's palette as colour words: in place when
   the parameter holds a palette this function made for a server (the GUI library's palette,
   createColorPalette), else a new one of those replaces whatever it held (a palette made elsewhere may be
   shared with others, so it is never changed). False when the parameter keeps no palette. Main thread. */
bool applyPaletteColors(IParameter& parameter, std::vector<std::uint32_t> colors);

/** The entries of a server menu in the flat form the menus read: texts as they are, numbers as decimal
    text, nested lists flattened with "." between the names. The message's own keys ("id", "url",
    "paramName") are left out. False when the message holds more than kMaxMenuEntries entries or lists
    nested deeper than kMaxMenuDepth (out then holds what was read before). */
bool flattenMenuEntries(const IAttributes& message, ICStringDictionary& out);

/** The class identifier of a "classId" text; the null UID when the entry is missing, empty, no text or
    not a whole identifier. */
UID readClassId(const IAttributes& state);

} // namespace ClientSync

} // namespace tz

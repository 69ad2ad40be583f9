// Notation symbol codes: the fixed table of four-character codes of articulations, dynamics, ornaments,
// playing techniques, noteheads, voices, tablature strings and navigation marks, their categories, and the
// text form pitch lists store them in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tz {

/** A four-character code of four characters: the first in the most significant byte ("stac" is 0x73746163).
 */
constexpr std::uint32_t notationSymbolCode(const char* text) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
}

inline constexpr std::int32_t kNotationSymbolCount = 159;

/** The code itself when it is one of the table's codes, else 0. The table is made once, on first use. */
std::uint32_t isNotationSymbol(std::uint32_t code);
/** The category code ("NLen", "NAcc", "Comp", "NDyn", "Orna", "DynC", "DynT", "Octa", "PlTh", "Head",
    "Voic", "TabS") of a table code; 0 for the table's codes without one and for codes outside the table,
    except "gls0" to "gls7", which count as "Orna". */
std::uint32_t getNotationSymbolCategory(std::uint32_t code);

/** A code read from text: at most four characters, each kept to its low 8 bits, from the most significant
    byte down; a shorter text gives a value of fewer bytes. 0 for an empty text. */
std::uint32_t symbolCodeFromText(std::u16string_view text);
/** The code's non-zero bytes from the most significant down, as characters. */
std::string symbolCodeText(std::uint32_t code);

} // namespace tz

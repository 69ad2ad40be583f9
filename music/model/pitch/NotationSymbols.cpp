/*
 * Answers lookups on four-character symbol codes packed into 32 bits: whether a code is known and
 * which category it belongs to. Both go through find, which scans a table that symbolTable builds
 * on first use and leaves unchanged afterwards. symbolCodeFromText and symbolCodeText repack bytes
 * without consulting the table, so a caller that reads stored text passes the result through
 * isNotationSymbol, as readSymbolCode does for pitch lists.
 */
#include "music/model/pitch/NotationSymbols.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>
#include <vector>

namespace tz {

namespace {

struct CategoryGroup {
    const char* category; // four characters, or "" for none
    // Each string needs four characters, because notationSymbolCode reads text[0] to text[3]
    // without looking for an end.
    std::vector<const char*> codes;
};

/** The table in its given order, each code with its category. */
const std::vector<std::pair<std::uint32_t, std::uint32_t>>& symbolTable() {
    // The vector is filled inside call_once and not altered after it, so later reads need no lock
    // and the entry pointers that find returns stay valid.
    static std::vector<std::pair<std::uint32_t, std::uint32_t>> table;
    static std::once_flag once;
    std::call_once(once, [] {
        // The count fixes the array's size, so a new code needs kNotationSymbolCount raised with
        // it. More strings than the count do not compile; fewer would leave null pointers at the
        // end for notationSymbolCode to read through.
        static const char* const kOrder[kNotationSymbolCount] = {
            "stac", "stis", "mzsc", "tenu", "acce", "marc", "actn", "acst", "acso", "mrtn", "mrst", "mrso",
            "fpno", "ffpn", "fzdo", "ffzo", "sfdo", "sffo", "sfzo", "sffz", "sfpo", "sffp", "trm1", "trm2",
            "trm3", "itr1", "itr2", "itr3", "arpN", "arpU", "arpD", "glss", "port", "por0", "por1", "por2",
            "por3", "por4", "por5", "por6", "por7", "dyP5", "dyP4", "dyP3", "dyP2", "dyP1", "dyMP", "dyMF",
            "dyF1", "dyF2", "dyF3", "dyF4", "dyF5", "cres", "dimi", "hpcr", "hpdi", "slur", "oc1u", "oc1d",
            "oc2u", "oc2d", "trll", "trlS", "trlN", "trlF", "trHT", "trWT", "ontr", "onmd", "ondm", "ontm",
            "ontt", "onta", "ontb", "onat", "onbt", "ontn", "vibr", "wvib", "circ", "ccir", "plus", "lvib",
            "sord", "ssor", "mute", "norm", "arco", "pizz", "legn", "pont", "tast", "bhnd", "dnbw", "upbw",
            "snap", "pddn", "pdup", "hmon", "plof", "gtap", "gtpm", "gtlr", "gtsp", "fng1", "fng2", "fng3",
            "fng4", "fng5", "fngt", "pckp", "pcki", "pckm", "pcka", "pckc", "gts0", "gts1", "gts2", "gts3",
            "gts4", "gts5", "gts6", "gts7", "nhdX", "nhTr", "nhSl", "nhCX", "nhDi", "vc01", "vc02", "vc03",
            "vc04", "vc05", "vc06", "vc07", "vc08", "tab1", "tab2", "tab3", "tab4", "tab5", "tab6", "tab7",
            "RepS", "RepE", "RpEd", "Segn", "Coda", "Fine", "TCda", "DCap", "DCaC", "DCaF", "DaSe", "DSaC",
            "DSaF", "CutS", "CutE"};
        // A code that appears in no group, such as "trHT", "ccir", "fng1" or "Segn", stays in the
        // table with category 0.
        static const CategoryGroup kGroups[] = {
            {"NLen", {"stac", "stis", "tenu", "slur"}},
            {"NAcc", {"acce", "marc"}},
            {"Comp", {"mzsc", "actn", "acst", "acso", "mrtn", "mrst", "mrso"}},
            {"NDyn", {"fpno", "ffpn", "fzdo", "ffzo", "sfdo", "sffo", "sfzo", "sffz", "sfpo", "sffp"}},
            {"Orna",
             {"trm1", "trm2", "trm3", "itr1", "itr2", "itr3", "arpN", "arpU", "arpD", "glss", "port",
              "por0", "por1", "por2", "por3", "por4", "por5", "por6", "por7", "trll", "trlS", "trlN",
              "trlF", "ontr", "onmd", "ondm", "ontm", "ontt", "onta", "ontb", "onat", "onbt", "ontn"}},
            {"DynC",
             {"dyP5", "dyP4", "dyP3", "dyP2", "dyP1", "dyMP", "dyMF", "dyF1", "dyF2", "dyF3", "dyF4",
              "dyF5"}},
            {"DynT", {"cres", "dimi", "hpcr", "hpdi"}},
            {"Octa", {"oc1u", "oc1d", "oc2u", "oc2d"}},
            {"PlTh", {"vibr", "wvib", "circ", "plus", "lvib", "sord", "ssor", "mute", "norm",
                      "arco", "pizz", "legn", "pont", "tast", "bhnd", "dnbw", "upbw", "snap",
                      "pddn", "pdup", "hmon", "plof", "gtap", "gtpm", "gtlr", "gtsp"}},
            {"Head", {"nhdX", "nhTr", "nhSl", "nhCX", "nhDi"}},
            {"Voic", {"vc01", "vc02", "vc03", "vc04", "vc05", "vc06", "vc07", "vc08"}},
            {"TabS", {"tab1", "tab2", "tab3", "tab4", "tab5", "tab6", "tab7"}},
        };
        table.reserve(kNotationSymbolCount);
        for (const char* code : kOrder) {
            std::uint32_t category = 0;
            // The scan does not stop at a match, so a code listed in two groups would take the
            // category of the later one.
            for (const CategoryGroup& group : kGroups)
                if (std::find_if(group.codes.begin(), group.codes.end(), [&](const char* member) {
                        return notationSymbolCode(member) == notationSymbolCode(code);
                    }) != group.codes.end())
                    category = notationSymbolCode(group.category);
            table.emplace_back(notationSymbolCode(code), category);
        }
    });
    return table;
}

// A linear scan of the 159 entries. Null means the code is not in the table, which is also the
// result for code 0.
const std::pair<std::uint32_t, std::uint32_t>* find(std::uint32_t code) {
    for (const auto& entry : symbolTable())
        if (entry.first == code) return &entry;
    return nullptr;
}

} // namespace

std::uint32_t isNotationSymbol(std::uint32_t code) { return find(code) ? code : 0; }

std::uint32_t getNotationSymbolCategory(std::uint32_t code) {
    // A table code returns here even when its category is 0. What remains is tested by bytes:
    // 0x676C7333 ("gls3") has the upper bytes of "gls" and a low byte between '0' and '7', so it
    // counts as "Orna", although isNotationSymbol still gives 0 for it.
    if (const auto* entry = find(code)) return entry->second;
    // Glissando variants outside the table still count as ornaments.
    if ((code & 0xFFFFFF00u) == (notationSymbolCode("gls0") & 0xFFFFFF00u) && (code & 0xFF) >= '0' &&
        (code & 0xFF) <= '7')
        return notationSymbolCode("Orna");
    return 0;
}

std::uint32_t symbolCodeFromText(std::u16string_view text) {
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < text.size() && i < 4; ++i)
        code = code << 8 | (static_cast<std::uint32_t>(text[i]) & 0xFF);
    return code;
}

std::string symbolCodeText(std::uint32_t code) {
    std::string text;
    // Zero bytes are skipped wherever they stand, so 0x7374 gives "st" again, without leading
    // NULs.
    for (std::int32_t shift = 24; shift >= 0; shift -= 8)
        if (const char c = static_cast<char>((code >> shift) & 0xFF); c != 0) text += c;
    return text;
}

} // namespace tz

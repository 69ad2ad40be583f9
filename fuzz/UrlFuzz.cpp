// Fuzz target: location texts and every path operation on them. The input's lines are a location, a base
// location, a name and a parameter text; the first line is also read as a display, POSIX and native path.
#include "foundation/objects/core/String.h"
#include "foundation/storage/url/Url.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

using namespace tz;

/** Every read-only question and every path operation (each on a copy) of url. */
void exercise(const Url& url, const Url& base, const String& name, const String& parameters) {
    // Every text question writes into this one string, and its content is never checked: the calls
    // only have to finish cleanly.
    String out;
    url.getUrl(out, false);
    url.getUrl(out, true);
    url.getFolderPath(out);
    url.getName(out, true);
    url.getName(out, false);
    url.getExtension(out);
    url.getFileType();
    url.isEmpty();
    url.isRootPath();
    url.isNativePath();
    url.isRelative();
    url.isCaseSensitive();
    url.hasParameters();
    url.getParameterString(out);
    for (std::int32_t mode = 0; mode < 3; ++mode)
        url.toDisplayString(out, mode);
    // Each path is written to an 8-element buffer and then to a large one, so a longer path also
    // meets the size limit. Sizes are passed in elements, not bytes.
    std::array<char16_t, 8> shortNative{};
    url.toNativePath(shortNative.data(), static_cast<std::int32_t>(shortNative.size()));
    std::vector<char16_t> native(8192);
    url.toNativePath(native.data(), static_cast<std::int32_t>(native.size()));
    std::array<char, 8> shortPosix{};
    url.toPosixPath(shortPosix.data(), static_cast<std::int32_t>(shortPosix.size()));
    std::vector<char> posix(16384);
    url.toPosixPath(posix.data(), static_cast<std::int32_t>(posix.size()));
    url.isEqual(base, true);
    url.isEqual(base, false);
    url.equals(base);
    url.contains(base);
    base.contains(url);
    Url::isConfinedPath(url.getPath());
    removeTrailingSeparators(url.getPath());

    {
        // Each block changes its own copy, so no operation sees what an earlier block left behind
        // and url stays as the caller gave it.
        Url copy(url);
        copy.makeAbsolute(base);
        copy.normalize(1);
        copy.getUrl(out, true);
    }
    {
        Url copy(url);
        copy.makeAbsoluteWithin(base);
    }
    {
        Url copy(url);
        copy.makeRelative(base);
        copy.isRelative();
    }
    {
        Url copy(url);
        copy.normalize(0);
        copy.normalize(1);
    }
    {
        Url copy(url);
        // Climbs until ascend answers false; the limit of 64 ends the loop even if it never does.
        for (int i = 0; i < 64 && copy.ascend(); ++i) {
        }
    }
    {
        Url copy(url);
        // These steps build on each other: the second descend starts from the location the first
        // one left, and the renames act on that result.
        copy.descend(name);
        copy.descend(name, IUrl::kFolder);
        copy.setName(name);
        copy.setName(name, IUrl::kFile);
        copy.setExtension(name, true);
        copy.setExtension(name, false);
        copy.applyType(IUrl::kDetect);
        copy.getUrl(out, true);
    }
    {
        Url copy(url);
        copy.setParameterString(parameters);
        copy.getParameterString(out);
        copy.getParameters();
        copy.getUrl(out, true);
        // The written text is parsed again with its parameters, but the answer of the comparison
        // is dropped, so a difference does not stop the run.
        Url reparsed(out);
        reparsed.isEqual(copy, true);
    }
    {
        Url copy(url);
        copy.setPath(name);
        copy.setUrl(parameters);
    }
}

} // namespace

// Builds ten locations from the same four lines, three of them by type alone, and puts each
// through exercise with the same base, name and parameters.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tz::fuzz::silenceDebugOutput();
    std::vector<std::string> lines = tz::fuzz::splitLines(data, size);
    // Pads with empty lines so that indexes 0 to 3 exist: an input of two lines gets an empty name
    // and empty parameters. Lines past the fourth are kept but not read.
    lines.resize(std::max<std::size_t>(lines.size(), 4));
    const String text = String::fromUTF8(lines[0]);
    const Url base(String::fromUTF8(lines[1]));
    const String name = String::fromUTF8(lines[2]);
    const String parameters = String::fromUTF8(lines[3]);

    for (std::int32_t type : {IUrl::kDetect, IUrl::kFile, IUrl::kFolder})
        exercise(Url(text, type), base, name, parameters);

    Url display;
    display.setDisplayString(text);
    exercise(display, base, name, parameters);
    Url fromDisplay;
    fromDisplay.fromDisplayString(text);
    exercise(fromDisplay, base, name, parameters);

    Url posix;
    // Takes the raw bytes rather than the converted text, and as a C string it ends at the first
    // zero byte.
    posix.fromPosixPath(lines[0].c_str());
    exercise(posix, base, name, parameters);

    // The first line's bytes as UTF-16, two by two.
    std::vector<char16_t> units;
    // The low byte comes first: 0x41 0x00 gives 0x0041. Five bytes give two units and the odd last
    // byte is dropped. The casts to uint8_t keep a byte of 0x80 or more from spreading its sign
    // into the high half.
    for (std::size_t i = 0; i + 1 < lines[0].size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<std::uint8_t>(lines[0][i]) |
                                              static_cast<std::uint8_t>(lines[0][i + 1]) << 8));
    // fromNativePath gets no length, so the zero marks the end. It also gives an empty line a
    // valid pointer to an empty text.
    units.push_back(0);
    Url native;
    native.fromNativePath(units.data());
    exercise(native, base, name, parameters);

    exercise(Url::makePackageUrl(name, text), base, name, parameters);
    exercise(Url::makeMemoryUrl(name, text), base, name, parameters);
    exercise(Url::makeResourceUrl(text), base, name, parameters);
    return 0;
}

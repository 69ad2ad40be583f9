// timecalc: loads a time-context document, reads a time typed in the notation of one format and prints it
// in the four formats, in every notation and display mode, with its bar, beat and zone; with --fields its
// display fields in each format and mode (sign, separators, display kind), with --step each field stepped
// one up and one down.
//
//   timecalc <document> [--fields|--step] <seconds|samples|musical|frames> <text> [<text> ...]
//   timecalc <document> [--fields|--step] --cases <file>   (one "<format> <text>" a line; "#" lines are
//                                                           comments)

#include "audio/displays/formats/FormatText.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/archive/XmlArchive.h"
#include "music/model/maps/SongMaps.h"
#include "music/model/params/MediaTimeParam.h"
#include "music/model/time/MediaTimeContext.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/files/FileSystem.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace tz {
namespace {

constexpr const char* kFormatNames[4] = {"seconds", "samples", "musical", "frames"};

/** What is printed of each time. */
enum class Report { kNotations, kFields, kSteps };

std::int32_t formatNamed(const char* name) {
    for (std::int32_t i = 0; i < 4; ++i)
        if (std::strcmp(name, kFormatNames[i]) == 0) return i;
    return -1;
}

/** A parameter of the format holding time, shown in a display mode. */
ObjectRef<MediaTimeParam> paramOf(MediaTimeContext& context, std::int32_t format, std::int32_t mode,
                                  const MediaTime& time) {
    auto param = makeRef<MediaTimeParam>("time", &context);
    param->setFormat(format);
    param->setTime(time, false);
    param->setShowTenths(mode == kFieldModeTenths);
    param->setShortForm(mode == kFieldModeShort);
    return param;
}

void describeFields(MediaTimeContext& context, const MediaTime& time, std::string& out) {
    for (std::int32_t f = 0; f < 4; ++f)
        for (std::int32_t mode = 0; mode < 3; ++mode) {
            auto param = paramOf(context, f, mode, time);
            std::int32_t fields[MediaTimeFieldCodec::kMaxFields] = {};
            std::int32_t sign = 0;
            param->getFields(fields, sign);
            char separators[4] = {};
            param->getSeparators(separators);
            const std::int32_t count = param->countFields();
            std::int32_t widths[MediaTimeFieldCodec::kMaxFields] = {};
            param->getFieldLayout(widths);
            out += "  ";
            out += kFormatNames[f];
            out += " mode ";
            formattext::appendInt(out, mode);
            out += sign < 0 ? ": -" : ": ";
            for (std::int32_t i = 0; i < count; ++i) {
                formattext::appendInt(out, fields[i], widths[i], true);
                if (i + 1 < count && i < 4) {
                    if (separators[i] != 0)
                        out += separators[i];
                    else
                        out += ' ';
                }
            }
            out += " | kind ";
            formattext::appendInt(out, param->getDisplayKind());
            out += '\n';
        }
}

void describeSteps(MediaTimeContext& context, const MediaTime& time, std::string& out) {
    for (std::int32_t f = 0; f < 4; ++f) {
        auto shown = paramOf(context, f, kFieldModeNormal, time);
        for (std::int32_t field = 0; field < shown->countFields(); ++field) {
            out += "  ";
            out += kFormatNames[f];
            out += " field ";
            formattext::appendInt(out, field + 1);
            for (const std::int32_t steps : {1, -1}) {
                auto param = paramOf(context, f, kFieldModeNormal, time);
                param->stepField(field, steps);
                out += steps > 0 ? " | +1 " : " | -1 ";
                out += context.formatText(param->getTime(), 0, true);
            }
            out += '\n';
        }
    }
}

std::string describe(MediaTimeContext& context, std::int32_t format, const char* text, Report report) {
    std::string out = "input ";
    out += kFormatNames[format];
    out += " \"";
    out += text;
    out += "\"\n";
    MediaTime time(&context, format, 0);
    if (context.parseText(time, text, true) != kResultOk) {
        out += "  unreadable\n";
        return out;
    }
    if (report == Report::kFields) {
        describeFields(context, time, out);
        return out;
    }
    if (report == Report::kSteps) {
        describeSteps(context, time, out);
        return out;
    }
    for (std::int32_t f = 0; f < 4; ++f) {
        MediaTime shown(&context, f, time.getValueAs(f));
        out += "  ";
        out += kFormatNames[f];
        out += ' ';
        formattext::appendFixed(out, shown.getValue(), 6);
        for (std::int32_t mode = 0; mode < 3; ++mode) {
            out += " | ";
            out += context.formatText(shown, mode, true);
        }
        out += '\n';
    }
    MusicalTimeFields fields;
    context.splitMusicalPosition(fields, time);
    out += "  bar ";
    formattext::appendInt(out, fields.bar);
    out += " beat ";
    formattext::appendInt(out, fields.beat);
    out += " sixteenth ";
    formattext::appendInt(out, fields.sixteenth);
    out += " tick ";
    formattext::appendInt(out, fields.tick);
    TimeZoneRecord zone;
    if (context.getTimeZoneAt(zone, time.getValueAs(kMediaTimeSeconds)) == kResultOk) {
        out += ", zone \"";
        out += zone.name.toUTF8();
        out += "\" from bar ";
        formattext::appendInt(out, getZoneStartBar(time));
    } else {
        out += ", no zone";
    }
    out += '\n';
    return out;
}

/** The cases of a file, each described; false when it cannot be read. */
bool describeCases(MediaTimeContext& context, const char* path, Report report, std::string& out) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    std::fclose(file);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::size_t space = line.find(' ');
        const std::string name = line.substr(0, space);
        const std::string typed = space == std::string::npos ? std::string() : line.substr(space + 1);
        const std::int32_t format = formatNamed(name.c_str());
        if (format < 0) {
            out += "unknown format \"" + name + "\"\n";
            continue;
        }
        out += describe(context, format, typed.c_str(), report);
    }
    return true;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) {
    using namespace tz;
    Report report = Report::kNotations;
    int first = 2; // the first argument after the document and the report option
    if (argc > 2 && std::strcmp(argv[2], "--fields") == 0) {
        report = Report::kFields;
        first = 3;
    } else if (argc > 2 && std::strcmp(argv[2], "--step") == 0) {
        report = Report::kSteps;
        first = 3;
    }
    const bool cases = argc == first + 2 && std::strcmp(argv[first], "--cases") == 0;
    if (!cases && (argc < first + 2 || formatNamed(argv[first]) < 0)) {
        std::fprintf(stderr, "usage: timecalc <document> [--fields|--step] <seconds|samples|musical|frames> "
                             "<text> [<text> ...]\n"
                             "       timecalc <document> [--fields|--step] --cases <file>\n");
        return 2;
    }
    registerMediaTimeClasses();
    registerMediaTimeParamClasses();
    ObjectRef<IStream> stream;
    stream.adopt(ZorvGetFileSystem().openStream(argv[1], IFileSystem::kModeRead));
    if (!stream) {
        std::fprintf(stderr, "timecalc: cannot open %s\n", argv[1]);
        return 1;
    }
    auto context = makeRef<MediaTimeContext>();
    XmlArchive archive(*stream);
    archive.setClassFilter(&songMapClasses());
    if (!archive.loadInstance("MediaTimeContext", *context)) {
        std::fprintf(stderr, "timecalc: %s is no time-context document\n", argv[1]);
        return 1;
    }
    std::string text;
    if (cases) {
        if (!describeCases(*context, argv[first + 1], report, text)) {
            std::fprintf(stderr, "timecalc: cannot read %s\n", argv[first + 1]);
            return 1;
        }
    } else {
        for (int i = first + 1; i < argc; ++i)
            text += describe(*context, formatNamed(argv[first]), argv[i], report);
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

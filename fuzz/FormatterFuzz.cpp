// Fuzz target: display texts scanned by every "System." formatter and every parameter value format; what
// a formatter scans it prints again.
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/values/FormatterRegistry.h"
#include "foundation/storage/values/Formatters.h"
#include "foundation/storage/values/ParameterFormat.h"
#include "foundation/storage/values/ValueRegistries.h"
#include "fuzz/FuzzSupport.h"
#include "platform/base/ObjectRef.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace tz;

// The built-in parameter formats and composites of each kind of base.
constexpr const char* kFormats[] = {"int",         "float",        "percent",        "percent.1",
                                    "percent.2",   "percentrange", "leadingzero",    "percent/off/~",
                                    "int/min/max", "float/~/full", "leadingzero/-/+"};

/** Scans text into an empty value and into one holding a date, and prints each value it scanned. */
void scanAndPrint(const IFormatter& formatter, const String& text) {
    formatter.isNormalized();
    formatter.getName();
    String printed;
    Variant plain;
    if (formatter.scan(plain, text)) formatter.print(printed, plain);

    ObjectRef<Boxed::DateTime> date;
    date = makeRef<Boxed::DateTime>();
    Variant dated;
    dated.setObject(date.get());
    if (formatter.scan(dated, text)) formatter.print(printed, dated);
}

/** The C text of the input through a parameter value format, then the value printed back into buffers of
    several sizes, with and without a range. */
void scanAndPrint(const CStringFormatter& format, std::string text) {
    FormatRequest request;
    request.text = text.data();
    request.size = -1;
    format.scan(request);
    const float range[2] = {-1, 1};
    for (const float* limits : {static_cast<const float*>(nullptr), range})
        for (std::int32_t size : {1, 4, 64}) {
            std::array<char, 64> buffer{};
            FormatRequest output;
            output.text = buffer.data();
            output.size = size;
            output.value = request.value;
            output.range = limits;
            format.print(output);
            if (std::memchr(buffer.data(), 0, static_cast<std::size_t>(size)) == nullptr)
                std::abort(); // printed text always ends within the buffer
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tz::fuzz::silenceDebugOutput();
    static const bool started = (tz::startValueRegistries(), true); // only the built-in formatters here
    (void)started;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const String text = String::fromUTF8(bytes);

    FormatterRegistry& formatters = FormatterRegistry::instance();
    for (std::int32_t i = 0; i < formatters.count(); ++i) {
        const char* name = formatters.getName(i);
        if (!name || std::string_view(name).substr(0, 7) != "System.") continue;
        ObjectRef<IFormatter> formatter;
        formatter.adopt(formatters.createFormatter(name));
        if (!formatter) std::abort(); // every registered name makes a formatter
        scanAndPrint(*formatter, text);
        ObjectRef<BipolarFormatter> bipolar;
        bipolar = makeRef<BipolarFormatter>(formatter.get());
        scanAndPrint(*bipolar, text);
    }

    ParamFormatRegistry& formats = ParamFormatRegistry::instance();
    for (const char* name : kFormats) {
        const CStringFormatter* format = formats.getFormat(name);
        if (!format) std::abort(); // the built-ins and composites of known bases exist
        scanAndPrint(*format, bytes.c_str());
        ObjectRef<IFormatter> adapter;
        adapter.adopt(formatters.createFormatter(name));
        if (adapter) scanAndPrint(*adapter, text);
    }
    return 0;
}

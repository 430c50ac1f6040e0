/*
 * Seeds the random source from the clock, then writes one parameter file named after the
 * dialogue's base name plus ".txt". The file holds the symmetry type, the degree or a literal 0,
 * the map count, and then three real lines (x, y, r0) for each of MapCount drawn records. Every
 * write statement is followed by IoCheck. The r0 bounds are prepared once before the draws start.
 */
#include "app/parameter_file.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/channel/text_channel.h"
#include "runtime/number/format_real.h"
#include "runtime/random/random_source.h"
#include "runtime/records/map_generation.h"
#include "runtime/run/io_check.h"

namespace diskmaps {
namespace {

constexpr std::string_view kFileExtension = ".txt";

void WriteIntegerLine(TextChannel& file, std::int32_t value) {
  WriteInteger(file, value);
  EndLine(file);
  IoCheck();
}

// Inlined: it runs three times per record.
[[gnu::always_inline]] inline void WriteRealLine(TextChannel& file,
                                                 Extended value) {
  WriteFormattedLine<kRealTextLength>(
      file, [value](char* out) { return FormatRealDefault(value, out); });
  IoCheck();
}

}  // namespace

void WriteParameterFile(const RunParameters& parameters) {
  SeedFromClock();

  std::string name = parameters.FileBaseName;
  name += kFileExtension;
  TextChannel file;
  BindName(file, name);
  OpenForWriting(file);
  IoCheck();

  WriteIntegerLine(file, parameters.SymmetryType);
  // Both branches write one line, so the header is three lines for every symmetry type, and
  // readers can rely on that.
  if (HasDegree(parameters.SymmetryType)) {
    WriteIntegerLine(file, parameters.Degree);
  } else {
    WriteCharacter(file, '0');
    EndLine(file);
    IoCheck();
  }
  WriteIntegerLine(file, parameters.MapCount);

  const R0Range r0_range = PrepareR0Range(parameters.R0Min, parameters.R0Max);
  ForEachMapRecord(parameters.MapCount, r0_range,
                   [&file](const MapRecord& record) {
                     // x is widened back to extended so that all three values of a record go
                     // through the same 23-character formatter.
                     WriteRealLine(file, ExtendedFromDouble(record.x));
                     WriteRealLine(file, record.y);
                     WriteRealLine(file, record.r0);
                   });

  CloseChannel(file);
  IoCheck();
}

}  // namespace diskmaps

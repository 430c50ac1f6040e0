/*
 * Runs the checker on its command-line arguments. --help and --version are answered first; then
 * the options are parsed, and each file is read, checked by CheckParameterFile, summarised into
 * out and optionally drawn as an SVG picture. Files whose seed was found are grouped by seed, so
 * that files sharing one seed are named together at the end. The result is one of the exit codes,
 * and all text is appended to out rather than written.
 */
#include "inspect/inspector.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "inspect/file_check.h"
#include "inspect/file_io.h"
#include "inspect/real_text.h"
#include "inspect/svg_picture.h"
#include "runtime/random/random_source.h"

#ifndef DISKMAPS_VERSION
#define DISKMAPS_VERSION "unknown"
#endif

namespace diskmaps::inspect {
namespace {

constexpr std::string_view kUsage =
    "usage: diskmaps-inspect [--bounds MIN MAX] [--svg PICTURE.svg] FILE...\n";

constexpr std::string_view kHelp =
    "Checks parameter files written by diskmaps: that each is whole and as\n"
    "the program wrote it, from which seed (the UTC time of day of its\n"
    "writing) and with which bounds of r0 it was drawn.\n"
    "\n"
    "  --bounds MIN MAX   check every r0 against these bounds (typed as in\n"
    "                     the program's dialogue); without them the bounds\n"
    "                     are recovered from the records where they can be\n"
    "  --svg PICTURE.svg  draw the maps' points, coloured by r0; with several\n"
    "                     files, PICTURE-1.svg, PICTURE-2.svg and so on\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 every file whole and consistent, 1 a file is not,\n"
    "2 a file cannot be read or the arguments are wrong.\n";

struct Options {
  GivenBounds bounds;
  std::string picture;
  std::vector<std::string_view> files;
};

// The options, or the message of what is wrong with them.
std::optional<std::string> ReadOptions(
    std::span<const std::string_view> arguments, Options& options) {
  // An argument is a file when it is empty, does not start with '-', is '-' alone, or follows
  // '--'. A later --bounds or --svg replaces an earlier one.
  bool only_files = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (only_files || argument.empty() || argument[0] != '-' ||
        argument == "-") {
      options.files.push_back(argument);
    } else if (argument == "--") {
      only_files = true;
    } else if (argument == "--bounds") {
      // i + 2 must still be an index, so --bounds as the last or next to last argument is refused.
      if (i + 2 >= arguments.size()) {
        return "--bounds needs two values, MIN and MAX";
      }
      const std::optional<double> low = ReadDouble(arguments[i + 1]);
      const std::optional<double> high = ReadDouble(arguments[i + 2]);
      if (!low || !high) {
        return "--bounds " + std::string(arguments[i + 1]) + " " +
               std::string(arguments[i + 2]) +
               ": each bound must be a real as the program reads it, within "
               "the range of a double";
      }
      options.bounds = {true, *low, *high};
      i += 2;
    } else if (argument == "--svg") {
      if (i + 1 >= arguments.size()) return "--svg needs a picture's name";
      options.picture = arguments[++i];
    } else {
      return "unknown option " + std::string(argument);
    }
  }
  if (options.files.empty()) return "no file to check";
  return std::nullopt;
}

std::string PictureName(const std::string& option, std::size_t index,
                        std::size_t count) {
  // With one file the name is used as given. Otherwise a trailing .svg is cut (unless it is the
  // whole name) and the file's number from 1 is added: pic.svg for the second of three files gives
  // pic-2.svg.
  if (count == 1) return option;
  std::string stem = option;
  constexpr std::string_view kSvg = ".svg";
  if (stem.size() > kSvg.size() && stem.ends_with(kSvg)) {
    stem.resize(stem.size() - kSvg.size());
  }
  return stem + "-" + std::to_string(index + 1) + ".svg";
}

std::string MapsText(const FileCheck& check) {
  const ParameterHeader& h = check.header;
  return "type " + std::to_string(h.SymmetryType) + ", degree " +
         std::to_string(h.Degree) + ", " + std::to_string(h.MapCount) +
         (h.MapCount == 1 ? " map" : " maps");
}

std::string SeedText(std::uint32_t seed) {
  std::string text = "seed " + std::to_string(seed);
  // Seeds of a day or more have no time of day to show.
  if (seed < kMillisecondsPerDay) text += ", " + TimeOfDayText(seed) + " UTC";
  return text;
}

std::string BoundsText(const FileCheck& check, const GivenBounds& given) {
  const std::string pair =
      ShortestText(check.r0_min).text + " " + ShortestText(check.r0_max).text;
  // Given bounds are reported as given, whatever state the check recorded.
  if (given.given) return "r0 bounds " + pair + " (given)";
  switch (check.bounds_state) {
    case BoundsState::kRecovered:
      return "r0 bounds " + pair;
    case BoundsState::kCommonValue:
      return "r0 bounds " + pair +
             " (every r0 alike: the records show only the bounds' common "
             "value)";
    case BoundsState::kOneMap:
      return "r0 bounds not determined: one map shows a single r0";
    case BoundsState::kInfinite:
      return "r0 bounds not determined: every r0 is " +
             ShortestText(check.r0_max).text +
             ", so the upper bound is that and the lower any finite value";
    case BoundsState::kNotFound:
      break;
  }
  return "r0 bounds not found";
}

// The summary of one file.
void Summarise(std::string_view name, const FileCheck& check,
               const GivenBounds& given, std::string& out) {
  out += std::string(name) + ": ";
  out += check.header_read ? MapsText(check) : "no header";
  out += '\n';
  if (check.has_seed) out += "  " + SeedText(check.seed) + "\n";
  if (check.header_read && check.header.MapCount == 0) {
    out += "  no maps: no seed and no bounds to find\n";
  }
  if (check.has_seed && check.problem_line == 0) {
    out += "  " + BoundsText(check, given) + "\n";
  }
  if (check.Consistent()) {
    out += "  whole and consistent\n";
  } else {
    out += "  line " + std::to_string(check.problem_line) + ": " +
           check.problem + "\n";
    out += "  not as the program writes it\n";
  }
}

}  // namespace

int RunInspector(std::span<const std::string_view> arguments,
                 std::string& out) {
  // --help and --version are looked for before option parsing, which would reject them as unknown
  // options, and only up to '--', after which they are file names.
  for (const std::string_view argument : arguments) {
    if (argument == "--") break;
    if (argument == "--help") {
      out += kUsage;
      out += kHelp;
      return kExitConsistent;
    }
    if (argument == "--version") {
      out += "diskmaps-inspect " DISKMAPS_VERSION "\n";
      return kExitConsistent;
    }
  }
  Options options;
  if (const std::optional<std::string> wrong =
          ReadOptions(arguments, options)) {
    out += "diskmaps-inspect: " + *wrong + "\n";
    out += kUsage;
    return kExitTrouble;
  }
  // An unreadable file or an unwritable picture sets kExitTrouble over any other status. An
  // inconsistent file sets kExitInconsistent only while the status is still kExitConsistent.
  int status = kExitConsistent;
  // std::map keeps the seeds in ascending order, so the same-seed report at the end lists them in
  // that order.
  std::map<std::uint32_t, std::vector<std::string_view>> by_seed;
  for (std::size_t index = 0; index < options.files.size(); ++index) {
    const std::string_view name = options.files[index];
    std::string bytes;
    if (const std::string failure = ReadWholeFile(name, bytes);
        !failure.empty()) {
      out += std::string(name) + ": cannot be read: " + failure + "\n";
      status = kExitTrouble;
      // An unreadable file gets no picture but keeps its index, so later pictures are numbered by
      // position among all the files given.
      continue;
    }
    const FileCheck check = CheckParameterFile(bytes, options.bounds);
    Summarise(name, check, options.bounds, out);
    if (!check.Consistent() && status == kExitConsistent) {
      status = kExitInconsistent;
    }
    if (check.has_seed) by_seed[check.seed].push_back(name);
    // A picture is written for every readable file, consistent or not, from the same bytes and
    // check.
    if (!options.picture.empty()) {
      const std::string picture =
          PictureName(options.picture, index, options.files.size());
      std::string title = std::string(name) + ": " +
                          (check.header_read ? MapsText(check) : "no header");
      if (check.has_seed) title += ", " + SeedText(check.seed);
      if (const std::string failure =
              WriteWholeFile(picture, SvgPicture(bytes, check, title));
          !failure.empty()) {
        out += picture;
        out += ": cannot be written: ";
        out += failure;
        out += '\n';
        status = kExitTrouble;
      } else {
        out += "  picture " + picture + "\n";
      }
    }
  }
  for (const auto& [seed, names] : by_seed) {
    // Only seeds shared by two or more files are reported.
    if (names.size() < 2) continue;
    out += "same seed " + std::to_string(seed) +
           " (runs started in the same "
           "millisecond of a day), so the same records:";
    for (const std::string_view name : names) {
      out += ' ';
      out += name;
    }
    out += '\n';
  }
  return status;
}

}  // namespace diskmaps::inspect

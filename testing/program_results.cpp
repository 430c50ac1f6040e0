// The parts of the program runner that every system shares: the files and
// the output that a run leaves.
#include <fstream>
#include <sstream>

#include "testing/program_runner.h"

namespace diskmaps::testing {

// Reads the whole file as binary; nullopt when it cannot be opened.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

::testing::AssertionResult EndsWithReport(const std::string& output,
                                          std::string_view failure_class,
                                          std::string_view message) {
  const std::string first = "Exception " + std::string(failure_class) +
                            " dans le module " + std::string(kProgramFileName) +
                            " \xE0 ";
  // Searching from the end checks the last report in the output.
  const std::size_t start = output.rfind(first);
  if (start == std::string::npos) {
    return ::testing::AssertionFailure()
           << "no report after: " << output.substr(0, 600);
  }
  const std::string tail = output.substr(start + first.size());
  const std::string end = ".\n" + std::string(message) + "\r\n";
  // The tail must be exactly eight uppercase hex digits, then ".\n", the message and "\r\n", as in
  // "0040A1B2.\nmessage\r\n".
  if (tail.size() != 8 + end.size() ||
      tail.find_first_not_of("0123456789ABCDEF") != 8 ||
      tail.compare(8, std::string::npos, end) != 0) {
    return ::testing::AssertionFailure() << "report ends with: " << tail;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace diskmaps::testing

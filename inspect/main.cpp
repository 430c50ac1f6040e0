/*
 * Turns the arguments after the program's name into views, runs the checker and writes its text; a
 * thrown failure adds one message line and leaves the status at 2.
 */
#include <string>
#include <string_view>
#include <vector>

#include "inspect/file_io.h"
#include "inspect/inspector.h"
#include "runtime/failure/exceptions.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  std::string out;
  int status = diskmaps::inspect::kExitTrouble;
  try {
    status = diskmaps::inspect::RunInspector(arguments, out);
  } catch (const std::exception& failure) {
    out += std::string("diskmaps-inspect: ") + failure.what() + "\n";
  } catch (const diskmaps::Exception& failure) {
    out += "diskmaps-inspect: " + std::string(failure.ClassName()) + "\n";
  }
  // Written after either catch as well, so any text appended before a throw still appears above
  // the message.
  diskmaps::inspect::WriteStandardOutput(out);
  return status;
}

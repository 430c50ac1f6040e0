/*
 * Turns the pending I/O code into an EInOutError and raises it.
 */
#include "runtime/run/io_check.h"

#include "runtime/channel/text_channel.h"
#include "runtime/platform/io_codes.h"
#include "runtime/run/text_builder.h"

namespace diskmaps {

std::int32_t TakeIoErrorCode() {
  const std::int32_t code = IoErrorCode;
  IoErrorCode = 0;
  return code;
}

EInOutError MakeIoFailure() {
  const std::int32_t code = TakeIoErrorCode();
  // Codes without a table row get the prefix and the number, e.g. 123 gives "Erreur E/S 123".
  for (const IoErrorMessage& row : IoErrorMessages) {
    if (row.code == code) return EInOutError(code, row.text);
  }
  char text[32];
  TextBuilder builder(text, sizeof text);
  builder.Append(messages::kIoErrorPrefix);
  builder.AppendDecimal(code);
  return EInOutError(code, builder.View());
}

// Its own return address lies in the code that inlined IoCheck, just after the call.
void RaiseIoFailure() { RaiseAt(MakeIoFailure(), __builtin_return_address(0)); }

}  // namespace diskmaps

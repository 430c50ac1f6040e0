/*
 * Maps errno values onto the program's I/O codes by a linear search of a fixed table; any value
 * without a row gives the general failure.
 */
#include "runtime/platform/posix/errno_codes.h"

#include <cerrno>

#include "runtime/platform/io_codes.h"

namespace diskmaps {
namespace {

struct ErrnoCode {
  int error_number;
  std::int32_t code;
};

// Several errno values share one code, but each errno has one row, so the first match is the only
// one; ENOENT gives path-not-found, not file-not-found.
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, kIoCodePathNotFound},     {ENOTDIR, kIoCodePathNotFound},
    {EACCES, kIoCodeAccessDenied},     {EPERM, kIoCodeAccessDenied},
    {EROFS, kIoCodeAccessDenied},      {EISDIR, kIoCodeAccessDenied},
    {EMFILE, kIoCodeTooManyOpenFiles}, {ENFILE, kIoCodeTooManyOpenFiles},
    {ENOSPC, kIoCodeDiskFull},         {EDQUOT, kIoCodeDiskFull},
    {EFBIG, kIoCodeDiskFull},          {ENAMETOOLONG, kIoCodeNameTooLong},
    {EBUSY, kIoCodeSharingViolation},  {ETXTBSY, kIoCodeSharingViolation},
    {EPIPE, kIoCodeBrokenPipe},        {EBADF, kIoCodeInvalidHandle},
    {EINVAL, kIoCodeInvalidParameter},
};

}  // namespace

std::int32_t IoCodeFromErrno(int error_number) {
  for (const ErrnoCode& entry : kErrnoCodes) {
    if (entry.error_number == error_number) return entry.code;
  }
  // Also the result for 0, so the mapping never returns the success value.
  return kIoCodeGeneralFailure;
}

}  // namespace diskmaps

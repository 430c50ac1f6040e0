/*
 * Checks every row of the errno table against its code's plain number, and that unlisted values, 0
 * and -1 fall back to 31.
 */
#include "runtime/platform/posix/errno_codes.h"

#include <cerrno>

#include "gtest/gtest.h"

namespace diskmaps {
namespace {

TEST(IoCodesTest, ErrnoValuesMapOntoTheirCodes) {
  // The codes are written as numbers, so a change to io_codes.h's numbering also fails here.
  const struct {
    int error_number;
    std::int32_t code;
  } cases[] = {
      {ENOENT, 3},
      {ENOTDIR, 3},
      {EACCES, 5},
      {EPERM, 5},
      {EROFS, 5},
      {EISDIR, 5},
      {EMFILE, 4},
      {ENFILE, 4},
      {ENOSPC, 112},
      {EDQUOT, 112},
      {ENAMETOOLONG, 206},
      {EBUSY, 32},
      {ETXTBSY, 32},
      {EPIPE, 232},
      {EBADF, 6},
      {EINVAL, 87},
      {EIO, 31},
      {EAGAIN, 31},
      {0, 31},
      {-1, 31},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(IoCodeFromErrno(test.error_number), test.code)
        << "errno " << test.error_number;
  }
}

}  // namespace
}  // namespace diskmaps

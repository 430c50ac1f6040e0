#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace diskmaps {

// The I/O codes of the run, in one table: the values that IoErrorCode takes
// and the platform returns, and the message texts of the reports. System
// failures keep the numbering of the program's original system, whatever
// system reports them; the codes from 100 on are the channels' own.

// System failures.
inline constexpr std::int32_t kIoCodeFileNotFound = 2;
inline constexpr std::int32_t kIoCodePathNotFound = 3;
inline constexpr std::int32_t kIoCodeTooManyOpenFiles = 4;
inline constexpr std::int32_t kIoCodeAccessDenied = 5;
inline constexpr std::int32_t kIoCodeInvalidHandle = 6;
inline constexpr std::int32_t kIoCodeGeneralFailure = 31;
inline constexpr std::int32_t kIoCodeSharingViolation = 32;
inline constexpr std::int32_t kIoCodeInvalidParameter = 87;
inline constexpr std::int32_t kIoCodePipeEnded =
    109;  // its writer has closed it
inline constexpr std::int32_t kIoCodeDiskFull = 112;
inline constexpr std::int32_t kIoCodeNameTooLong = 206;
inline constexpr std::int32_t kIoCodeBrokenPipe = 232;

// Whether a failed read met a closed pipe, which is the end of the input,
// not a failure: a pipe whose writer has closed it, or one being closed.
constexpr bool IsClosedPipe(std::int32_t code) {
  return code == kIoCodePipeEnded || code == kIoCodeBrokenPipe;
}

// The channels' own failures.
inline constexpr std::int32_t kIoCodeReadBeyondEnd = 100;
inline constexpr std::int32_t kIoCodeDiskWriteFailed = 101;
inline constexpr std::int32_t kIoCodeNotOpen = 103;
inline constexpr std::int32_t kIoCodeConsoleInputNotOpen = 104;
inline constexpr std::int32_t kIoCodeNotOpenForOutput = 105;
inline constexpr std::int32_t kIoCodeMalformedNumber = 106;

// The message texts of I/O failures, searched from the first row; a code
// without a row is reported by its number. Code page 1252 byte strings.
struct IoErrorMessage {
  std::int32_t code;
  std::string_view text;
};
inline constexpr std::array<IoErrorMessage, 7> IoErrorMessages = {{
    {kIoCodeFileNotFound, "Fichier introuvable"},
    {kIoCodePathNotFound, "Nom de fichier incorrect"},
    {kIoCodeTooManyOpenFiles, "Trop de fichiers ouverts"},
    {kIoCodeAccessDenied, "Acc\xE8s au fichier refus\xE9"},
    {kIoCodeReadBeyondEnd, "Lecture au-del\xE0 de la fin de fichier"},
    {kIoCodeDiskWriteFailed, "Disque plein"},
    {kIoCodeMalformedNumber, "Saisie num\xE9rique incorrecte"},
}};

}  // namespace diskmaps

/*
 * Asks for each code in turn, hashes it at the given cost, and writes the file in one go after the
 * last hash exists. AskCode handles the retries for a single code, while RunServiceCodesTool
 * compares codes with each other. A refused code or ended input returns before WriteServiceFile is
 * called, so an earlier file stays as it was.
 */
#include "ServiceCodesTool.h"

#include <sodium.h>

#include <system_error>

namespace qel {

namespace {

const char* Title(ServiceCode code) {
  switch (code) {
    case ServiceCode::Encoder:
      return "Encoder code";
    case ServiceCode::Calibration1:
      return "First calibration code";
    case ServiceCode::Calibration2:
      return "Second calibration code";
  }
  return "";
}

// Overwrites a code before its memory is given back.
void Wipe(std::string& secret) {
  // sodium_memzero is not optimised away as a plain memset may be, and clear() alone would leave
  // the characters in memory.
  if (!secret.empty()) sodium_memzero(secret.data(), secret.size());
  secret.clear();
}

// One code, typed twice alike with the right length; nothing when the input
// ended or the tries ran out.
std::optional<std::string> AskCode(ServiceCode code, const SecretReader& read, std::ostream& out) {
  const int length = ServiceCodeLength(code);
  const std::string prompt = std::string(Title(code)) + " (" + std::to_string(length) + " characters): ";
  // A wrong length and a mismatch each use up one try, and the next try starts again from the
  // first entry.
  for (int attempt = 1; attempt <= kServiceCodeTries; ++attempt) {
    std::optional<std::string> first = read(prompt);
    if (!first) return std::nullopt;
    if (CharacterCount(*first) != static_cast<size_t>(length)) {
      Wipe(*first);
      out << "The code must have exactly " << length << " characters.\n";
      continue;
    }
    std::optional<std::string> again = read("Type it again: ");
    if (!again) {
      Wipe(*first);
      return std::nullopt;
    }
    const bool same = *first == *again;
    Wipe(*again);
    if (same) return first;
    Wipe(*first);
    out << "The two entries differ.\n";
  }
  out << "Giving up after " << kServiceCodeTries << " tries.\n";
  return std::nullopt;
}

}  // namespace

int RunServiceCodesTool(const std::filesystem::path& dataFolder, const SecretReader& read, std::ostream& out,
                        const ServiceCodeCost& cost) {
  std::error_code ec;
  // The error_code overload returns false on failure instead of throwing; the folder is not
  // created here.
  if (!std::filesystem::is_directory(dataFolder, ec)) {
    out << "No data folder at " << dataFolder.string() << "\n";
    return 1;
  }
  out << "Writing the service codes to " << ServiceFilePath(dataFolder).string() << "\n";
  std::array<std::string, kServiceCodeCount> hashes;
  for (int i = 0; i < kServiceCodeCount; ++i) {
    const auto code = static_cast<ServiceCode>(i);
    std::optional<std::string> typed = AskCode(code, read, out);
    if (!typed) {
      out << "Nothing written.\n";
      return 1;
    }
    // Salted hashes cannot be compared as strings, so the typed text is verified against the
    // earlier ones. With lengths 8, 8 and 10 only the second code meets an equal length, which
    // makes one slow verify per run.
    for (int j = 0; j < i; ++j) {
      // The same text for two codes would let one prompt open both doors.
      if (ServiceCodeLength(static_cast<ServiceCode>(j)) == ServiceCodeLength(code) &&
          VerifyServiceCodeHash(hashes[j], *typed)) {
        Wipe(*typed);
        out << "Each code must differ from the others. Nothing written.\n";
        return 1;
      }
    }
    const std::optional<std::string> hash = HashServiceCode(*typed, cost);
    Wipe(*typed);
    if (!hash) {
      out << "Could not hash the code (out of memory?). Nothing written.\n";
      return 1;
    }
    hashes[i] = *hash;
  }
  const WriteOutcome outcome = WriteServiceFile(dataFolder, hashes);
  if (!outcome.Ok()) {
    out << "Could not write " << ServiceFilePath(dataFolder).string() << " (error " << outcome.ErrorCode
        << "). The previous file, if any, is unchanged.\n";
    return 1;
  }
  out << "Service codes written.\n";
  return 0;
}

}  // namespace qel

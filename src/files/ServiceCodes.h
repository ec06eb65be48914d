// The service codes that unlock the calibration and encoder pages. They are
// never kept in clear: the service file in the data folder ("QELService.txt")
// holds one salted, deliberately slow Argon2id hash per code, each in the
// self-describing form of libsodium's crypto_pwhash_str (algorithm, cost and
// salt travel with the hash). A typed code is checked against its hash with
// crypto_pwhash_str_verify, which compares in constant time. Without the file
// (or without a code's line) nothing unlocks.
//
// File format: text lines "<name> <hash>", names "encoder", "calibration1",
// "calibration2"; lines starting with '#' and empty lines are ignored, CR LF
// or LF endings. The service technician writes it with vantoro-service-codes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "AtomicWrite.h"

namespace qel {

inline constexpr std::string_view kServiceFileName = "QELService.txt";

// The three codes, in the order the unlocking asks for them.
enum class ServiceCode { Encoder = 0, Calibration1 = 1, Calibration2 = 2 };
inline constexpr int kServiceCodeCount = 3;

// Characters of each code: 8, 8 and 10.
int ServiceCodeLength(ServiceCode code);
// Its name in the service file.
std::string_view ServiceCodeName(ServiceCode code);

// Characters (UTF-8 code points) of a typed text.
size_t CharacterCount(std::string_view utf8);

// The cost of a new hash. The service file records the cost of each hash, so
// a file written with another cost still verifies.
struct ServiceCodeCost {
  unsigned long long OpsLimit = 0;
  size_t MemLimit = 0;
};
// What the tool writes: libsodium's "moderate" limits (256 MiB, about a
// second per check), since a code is typed rarely and must hold up against a
// stolen file.
ServiceCodeCost DefaultServiceCodeCost();
// The lowest cost libsodium accepts; for tests only, which write their own files.
ServiceCodeCost LowestServiceCodeCost();

// The hash string of a code; nothing when hashing fails (out of memory).
std::optional<std::string> HashServiceCode(std::string_view code, const ServiceCodeCost& cost);
// True when `text` matches the hash string (constant-time comparison).
bool VerifyServiceCodeHash(const std::string& hash, std::string_view text);

class ServiceCodes {
 public:
  // Reads the service file of a data folder. A missing, unreadable, oversized
  // or malformed file gives no codes; a line that is not a hash of a known
  // name is skipped, as is one whose cost lies beyond what the tool writes
  // (DefaultServiceCodeCost, a pass and a quarter of its memory more at most).
  static ServiceCodes Load(const std::filesystem::path& dataFolder);

  // True when `text` has the code's length and matches its hash.
  bool Matches(ServiceCode code, std::string_view text) const;
  bool Has(ServiceCode code) const { return hashes_[static_cast<int>(code)].has_value(); }

  void SetHash(ServiceCode code, std::string hash) { hashes_[static_cast<int>(code)] = std::move(hash); }

 private:
  std::array<std::optional<std::string>, kServiceCodeCount> hashes_{};
};

std::filesystem::path ServiceFilePath(const std::filesystem::path& dataFolder);

// Writes the service file with the three hashes (replacing it whole, never
// half-written; readable and writable by its owner only).
WriteOutcome WriteServiceFile(const std::filesystem::path& dataFolder,
                              const std::array<std::string, kServiceCodeCount>& hashes);

}  // namespace qel

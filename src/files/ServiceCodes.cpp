/*
 * Hashes service codes, stores the hashes one per line under each code's name, and checks typed
 * text against them. WriteServiceFile and ServiceCodes::Load are the two ends of one format,
 * matched by name rather than by line order. Load leaves a code without a hash when its line fails
 * a check, and Matches then answers false for it. Hashing and verifying both wait on SodiumReady,
 * so a failed initialisation gives neither a hash nor a match.
 */
#include "ServiceCodes.h"

#include <sodium.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace qel {

namespace {

// Three hash lines of at most crypto_pwhash_STRBYTES and a few comments.
constexpr std::uintmax_t kMaxServiceFileBytes = 4096;
constexpr std::string_view kArgon2idPrefix = "$argon2id$";

// The cost a hash may ask for: what the tool writes with a small margin. A
// verify runs at the cost its hash names, so a hostile file could otherwise
// ask for billions of passes or gigabytes and freeze whoever checks a code.
constexpr unsigned long long kMaxPasses = crypto_pwhash_OPSLIMIT_MODERATE + 1;
// The limit is in bytes while a hash states KiB: 268435456 / 1024 * 5 / 4 gives 327680 KiB, a
// quarter above the 262144 of a default hash.
constexpr unsigned long long kMaxMemoryKiB = crypto_pwhash_MEMLIMIT_MODERATE / 1024 * 5 / 4;
constexpr unsigned long long kArgon2Version = 19;  // 1.3, the only one libsodium writes

// "$argon2id$v=19$m=<KiB>,t=<passes>,p=1$<salt>$<hash>" within the bounds above.
bool HashCostWithinBounds(std::string_view hash) {
  // The caller must have checked the prefix, as Load does: removing more than the view holds is
  // undefined.
  hash.remove_prefix(kArgon2idPrefix.size());
  // Consumes one field from the front, so the calls must follow the order in the string: once
  // "v=19$" is taken, the view starts at "m=". A number that runs to the end of the text is
  // refused before *next could read past it.
  const auto take = [&](std::string_view key, char end, unsigned long long& value) {
    if (!hash.starts_with(key)) return false;
    hash.remove_prefix(key.size());
    const auto [next, error] = std::from_chars(hash.data(), hash.data() + hash.size(), value);
    if (error != std::errc() || next == hash.data() || next == hash.data() + hash.size() || *next != end) return false;
    hash.remove_prefix(static_cast<size_t>(next - hash.data()) + 1);
    return true;
  };
  unsigned long long version = 0, memory = 0, passes = 0, lanes = 0;
  if (!take("v=", '$', version) || !take("m=", ',', memory) || !take("t=", ',', passes) || !take("p=", '$', lanes))
    return false;
  return version == kArgon2Version && memory >= 1 && memory <= kMaxMemoryKiB && passes >= 1 && passes <= kMaxPasses &&
         lanes == 1;
}

// The static runs sodium_init once; it returns 0 the first time, 1 when already initialised and a
// negative value on failure.
bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<ServiceCode> CodeNamed(std::string_view name) {
  for (int i = 0; i < kServiceCodeCount; ++i)
    if (ServiceCodeName(static_cast<ServiceCode>(i)) == name) return static_cast<ServiceCode>(i);
  return std::nullopt;
}

}  // namespace

int ServiceCodeLength(ServiceCode code) { return code == ServiceCode::Calibration2 ? 10 : 8; }

std::string_view ServiceCodeName(ServiceCode code) {
  switch (code) {
    case ServiceCode::Encoder:
      return "encoder";
    case ServiceCode::Calibration1:
      return "calibration1";
    case ServiceCode::Calibration2:
      return "calibration2";
  }
  return {};
}

// UTF-8 continuation bytes have the form 10xxxxxx and are not counted: in the two bytes C5 9F only
// C5 adds one.
size_t CharacterCount(std::string_view utf8) {
  size_t count = 0;
  for (const char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

ServiceCodeCost DefaultServiceCodeCost() {
  return {crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE};
}

ServiceCodeCost LowestServiceCodeCost() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

// A fresh random salt goes into each string, so hashing one code twice gives different text; only
// a verify can tell that two codes are equal.
std::optional<std::string> HashServiceCode(std::string_view code, const ServiceCodeCost& cost) {
  if (!SodiumReady()) return std::nullopt;
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, code.data(), code.size(), cost.OpsLimit, cost.MemLimit,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    return std::nullopt;
  return std::string(out);
}

ServiceCodes ServiceCodes::Load(const std::filesystem::path& dataFolder) {
  ServiceCodes codes;
  const std::filesystem::path path = ServiceFilePath(dataFolder);
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxServiceFileBytes) return codes;
  std::ifstream in(path, std::ios::binary);
  if (!in) return codes;
  std::string text(std::istreambuf_iterator<char>(in), {});
  // Checked again because the file may have grown after its size was asked.
  if (text.size() > kMaxServiceFileBytes) return codes;

  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline ends with the text; start then passes size() and the loop
    // stops.
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    // Splits at the first space, so a second one would become part of the hash and fail the prefix
    // check.
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    const auto code = CodeNamed(line.substr(0, space));
    const std::string_view hash = line.substr(space + 1);
    // Only Argon2id hashes, whole, count: a shorter or weaker line unlocks nothing.
    if (!code || !hash.starts_with(kArgon2idPrefix) || hash.size() >= crypto_pwhash_STRBYTES) continue;
    if (!HashCostWithinBounds(hash)) continue;
    // A later valid line for the same name replaces the earlier one.
    codes.SetHash(*code, std::string(hash));
  }
  return codes;
}

bool ServiceCodes::Matches(ServiceCode code, std::string_view text) const {
  const auto& hash = hashes_[static_cast<int>(code)];
  // The length is compared first, so a text of the wrong length costs no slow Argon2id run.
  if (!hash || CharacterCount(text) != static_cast<size_t>(ServiceCodeLength(code))) return false;
  return VerifyServiceCodeHash(*hash, text);
}

bool VerifyServiceCodeHash(const std::string& hash, std::string_view text) {
  if (!SodiumReady()) return false;
  return crypto_pwhash_str_verify(hash.c_str(), text.data(), text.size()) == 0;
}

std::filesystem::path ServiceFilePath(const std::filesystem::path& dataFolder) {
  return dataFolder / std::string(kServiceFileName);
}

WriteOutcome WriteServiceFile(const std::filesystem::path& dataFolder,
                              const std::array<std::string, kServiceCodeCount>& hashes) {
  std::string text = "# Service codes of the calibration and encoder pages (Argon2id hashes).\n"
                     "# Written by vantoro-service-codes; the codes themselves are not stored.\n";
  for (int i = 0; i < kServiceCodeCount; ++i) {
    text += ServiceCodeName(static_cast<ServiceCode>(i));
    text += ' ';
    text += hashes[i];
    text += '\n';
  }
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  const std::filesystem::path path = ServiceFilePath(dataFolder);
  // Owner-only from its first byte: no moment, not even a killed write,
  // leaves the hashes readable by others.
  return WriteFileAtomically(path, bytes, FileAccess::OwnerOnly);
}

}  // namespace qel

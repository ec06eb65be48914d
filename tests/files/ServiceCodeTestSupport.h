// Service codes for tests: drawn at random for every run (no code is ever
// written into the sources), hashed at the lowest cost into a service file in
// a scratch folder of their own (ScratchFolder).
#pragma once

#include <array>
#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "../support/ScratchFolder.h"
#include "ServiceCodes.h"

namespace qel::test {

inline std::string RandomCode(int length) {
  static constexpr std::string_view kAlphabet = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::random_device device;
  std::uniform_int_distribution<size_t> pick(0, kAlphabet.size() - 1);
  std::string code;
  for (int i = 0; i < length; ++i) code += kAlphabet[pick(device)];
  return code;
}

// Three fresh codes (encoder, first and second calibration code).
struct TestCodes {
  std::array<std::string, kServiceCodeCount> Text = {RandomCode(8), RandomCode(8), RandomCode(10)};
  const std::string& operator[](ServiceCode code) const { return Text[static_cast<int>(code)]; }
};

// Writes the service file of `folder` with the codes' hashes at the lowest cost.
inline void WriteTestServiceFile(const std::filesystem::path& folder, const TestCodes& codes) {
  std::array<std::string, kServiceCodeCount> hashes;
  for (int i = 0; i < kServiceCodeCount; ++i) {
    const auto hash = HashServiceCode(codes.Text[i], LowestServiceCodeCost());
    ASSERT_TRUE(hash.has_value());
    hashes[i] = *hash;
  }
  ASSERT_TRUE(WriteServiceFile(folder, hashes).Ok());
}

}  // namespace qel::test

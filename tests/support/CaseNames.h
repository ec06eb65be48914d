// Names for the cases of the parameterised suites, so that each case reads in
// the test list as what it tests ("Delays/LateRepliesOverPty.X/Fixed740"
// rather than ".../3" and the bytes of its parameter).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace qel::test {

// A text made fit for a case name: letters and digits kept, each run of
// anything else one '_', a leading minus sign spelt out ("-0.5" gives
// "Minus0_5", "tcp://gw:502" gives "tcp_gw_502").
inline std::string NameText(std::string_view text) {
  std::string name;
  if (!text.empty() && text.front() == '-') {
    name = "Minus";
    text.remove_prefix(1);
  }
  bool gap = false;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
      gap = true;
      continue;
    }
    if (gap) name += '_';
    gap = false;
    name += c;
  }
  if (gap) name += '_';
  return name;
}
inline std::string NameText(long long number) { return NameText(std::to_string(number)); }

// After the case's own name: its Name (or name) field, or the first of a
// (name, case) pair.
struct CaseName {
  template <typename P>
  std::string operator()(const ::testing::TestParamInfo<P>& info) const {
    if constexpr (requires { info.param.Name; })
      return NameText(info.param.Name);
    else if constexpr (requires { info.param.name; })
      return NameText(info.param.name);
    else
      return NameText(info.param.first);
  }
};

// A number between two words: NumberName("Delay", "Ms") names 360 "Delay360Ms".
struct NumberName {
  explicit NumberName(const char* before, const char* after = "") : Before(before), After(after) {}
  const char* Before;
  const char* After;
  template <typename P>
  std::string operator()(const ::testing::TestParamInfo<P>& info) const {
    return Before + NameText(static_cast<long long>(info.param)) + After;
  }
};

}  // namespace qel::test

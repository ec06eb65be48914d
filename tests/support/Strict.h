// The stand-ins for the GoogleTest suites that script every question and
// every file dialog: an unscripted question, input box or dialog, or a loop
// that does not end, fails the test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "RecordingOperator.h"
#include "ScriptedDialogs.h"

namespace qel::test {

inline void FailTheTest(const std::string& what) { ADD_FAILURE() << what; }

class StrictOperator : public RecordingOperator {
 public:
  StrictOperator() { OnSurprise = FailTheTest; }
};

class StrictDialogs : public ScriptedDialogs {
 public:
  StrictDialogs() { OnSurprise = FailTheTest; }
};

}  // namespace qel::test

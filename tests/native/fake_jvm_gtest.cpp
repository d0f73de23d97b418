// The native tests' policy for the fake JVM: a broken JNI rule fails the running test, which
// goes on, so that one run shows every rule the library broke.
#include "fake_jvm.hpp"

#include <gtest/gtest.h>

void fake::Jvm::violation(const std::string& what) { ADD_FAILURE() << "JNI rule broken: " << what; }

// The fuzz targets' policy for the fake JVM: a broken JNI rule ends the run, so that libFuzzer
// keeps the input that broke it.
#include "fake_jvm.hpp"
#include "fuzz_support.hpp"

void fake::Jvm::violation(const std::string& what) { fuzz::fail("JNI rule broken:", what.c_str()); }

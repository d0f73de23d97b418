// Deliberate faults for the sanitizer probe: test-only, never part of a Kestrel library.
// The index and the operands come from Java, so the compiler cannot see the fault coming.

#include "kestrel_sanitizerprobe_Probe.h"

#include <cstdlib>

extern "C" {

JNIEXPORT void JNICALL Java_kestrel_sanitizerprobe_Probe_writeElement(JNIEnv*, jclass, jint length,
                                                                        jint index)
{
    auto* const buffer = static_cast<volatile jint*>(std::malloc(sizeof(jint) * static_cast<std::size_t>(length)));
    buffer[index] = 1;
    std::free(const_cast<jint*>(buffer));
}

JNIEXPORT jint JNICALL Java_kestrel_sanitizerprobe_Probe_addSigned(JNIEnv*, jclass, jint a, jint b)
{
    return a + b;
}

}

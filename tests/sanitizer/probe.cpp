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

// HotSpot pins an array as a copy inside a larger guarded block, so a write just past its end
// stays inside that block where AddressSanitizer cannot see it; -Xcheck:jni finds it at the
// release instead.
JNIEXPORT void JNICALL Java_kestrel_sanitizerprobe_Probe_writePinned(JNIEnv* env, jclass, jdoubleArray array,
                                                                       jint index)
{
    auto* const elements = static_cast<volatile jdouble*>(env->GetDoubleArrayElements(array, nullptr));
    if (elements == nullptr) return;
    elements[index] = 1.0;
    env->ReleaseDoubleArrayElements(array, const_cast<jdouble*>(elements), 0);
}

JNIEXPORT jint JNICALL Java_kestrel_sanitizerprobe_Probe_addSigned(JNIEnv*, jclass, jint a, jint b)
{
    return a + b;
}

}

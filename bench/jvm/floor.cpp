// Baselines for the JVM benchmark, in a library of the benchmark's own: the ucbHook natives of
// the classes in Baselines.java, each doing a known part of the JNI work that a user-code
// block's ucbHook must do, and nothing else:
//   EmptyNative      nothing: the cost of calling into native code with eight arrays
//   Lookups          the class lookup and the three field lookups and reads
//   CheckedLookups   those, the null checks and a GetArrayLength on each array whose minimum
//                    length is above zero (as the object's n, m and p give it)
//   Floor            those and the eight pin and release pairs, released with mode 0: every
//                    JNI operation ucbHook makes, so no ucbHook can cost less
// and, for the model blocks, three empty natives with the signatures of setInputSignal, step
// and getOutputSignal. No native computes anything or copies an element.

#include "kestrel_bench_Baselines_CheckedLookups.h"
#include "kestrel_bench_Baselines_EmptyModel.h"
#include "kestrel_bench_Baselines_EmptyNative.h"
#include "kestrel_bench_Baselines_Floor.h"
#include "kestrel_bench_Baselines_Lookups.h"

#include <cstdio>

namespace {

void throwNew(JNIEnv* env, const char* className, const char* message)
{
    const jclass exceptionClass = env->FindClass(className);
    if (exceptionClass != nullptr) env->ThrowNew(exceptionClass, message);
}

struct Counts {
    jint n, m, p;
};

bool readCounts(JNIEnv* env, jobject self, Counts& counts)
{
    const jclass objectClass = env->GetObjectClass(self);
    const jfieldID n = env->GetFieldID(objectClass, "n", "I");
    if (n == nullptr) return false;
    counts.n = env->GetIntField(self, n);
    const jfieldID m = env->GetFieldID(objectClass, "m", "I");
    if (m == nullptr) return false;
    counts.m = env->GetIntField(self, m);
    const jfieldID p = env->GetFieldID(objectClass, "p", "I");
    if (p == nullptr) return false;
    counts.p = env->GetIntField(self, p);
    return true;
}

bool check(JNIEnv* env, jarray array, const char* name, jsize minimumLength)
{
    if (array == nullptr) {
        throwNew(env, "java/lang/NullPointerException", name);
        return false;
    }
    if (minimumLength == 0) return true;
    const jsize length = env->GetArrayLength(array);
    if (length < minimumLength) {
        char message[96];
        std::snprintf(message, sizeof message, "%s has length %d but needs at least %d", name,
                      length, minimumLength);
        throwNew(env, "java/lang/IllegalArgumentException", message);
        return false;
    }
    return true;
}

bool checkedLookups(JNIEnv* env, jobject self, jintArray intInfo, jdoubleArray realInfo,
                    jdoubleArray inputs, jdoubleArray states, jdoubleArray nextStates,
                    jdoubleArray outputs, jdoubleArray realParams, jintArray intParams)
{
    Counts c{};
    return readCounts(env, self, c) && check(env, intInfo, "intInfo", 4) &&
           check(env, realInfo, "realInfo", 2) && check(env, inputs, "inputs", c.n) &&
           check(env, states, "states", c.p) && check(env, nextStates, "nextStates", c.p) &&
           check(env, outputs, "outputs", c.m) && check(env, realParams, "realParams", 0) &&
           check(env, intParams, "intParams", 0);
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_kestrel_bench_Baselines_00024EmptyNative_ucbHook(JNIEnv*, jobject, jintArray, jdoubleArray,
                                                          jdoubleArray, jdoubleArray, jdoubleArray,
                                                          jdoubleArray, jdoubleArray, jintArray)
{
}

JNIEXPORT void JNICALL Java_kestrel_bench_Baselines_00024Lookups_ucbHook(JNIEnv* env, jobject self, jintArray,
                                                            jdoubleArray, jdoubleArray, jdoubleArray,
                                                            jdoubleArray, jdoubleArray, jdoubleArray,
                                                            jintArray)
{
    Counts counts{};
    readCounts(env, self, counts);
}

JNIEXPORT void JNICALL Java_kestrel_bench_Baselines_00024CheckedLookups_ucbHook(
    JNIEnv* env, jobject self, jintArray intInfo, jdoubleArray realInfo, jdoubleArray inputs,
    jdoubleArray states, jdoubleArray nextStates, jdoubleArray outputs, jdoubleArray realParams,
    jintArray intParams)
{
    checkedLookups(env, self, intInfo, realInfo, inputs, states, nextStates, outputs, realParams,
                   intParams);
}

JNIEXPORT void JNICALL Java_kestrel_bench_Baselines_00024Floor_ucbHook(
    JNIEnv* env, jobject self, jintArray intInfo, jdoubleArray realInfo, jdoubleArray inputs,
    jdoubleArray states, jdoubleArray nextStates, jdoubleArray outputs, jdoubleArray realParams,
    jintArray intParams)
{
    if (!checkedLookups(env, self, intInfo, realInfo, inputs, states, nextStates, outputs,
                        realParams, intParams)) {
        return;
    }
    jint* ii = nullptr;
    jdouble *ri = nullptr, *in = nullptr, *st = nullptr, *ns = nullptr, *out = nullptr, *rp = nullptr;
    jint* ip = nullptr;
    // A failed pin leaves OutOfMemoryError pending and ends the pinning.
    const bool pinned = (ii = env->GetIntArrayElements(intInfo, nullptr)) != nullptr &&
                        (ri = env->GetDoubleArrayElements(realInfo, nullptr)) != nullptr &&
                        (in = env->GetDoubleArrayElements(inputs, nullptr)) != nullptr &&
                        (st = env->GetDoubleArrayElements(states, nullptr)) != nullptr &&
                        (ns = env->GetDoubleArrayElements(nextStates, nullptr)) != nullptr &&
                        (out = env->GetDoubleArrayElements(outputs, nullptr)) != nullptr &&
                        (rp = env->GetDoubleArrayElements(realParams, nullptr)) != nullptr &&
                        (ip = env->GetIntArrayElements(intParams, nullptr)) != nullptr;
    const jint mode = pinned ? 0 : JNI_ABORT;
    if (ii != nullptr) env->ReleaseIntArrayElements(intInfo, ii, mode);
    if (ri != nullptr) env->ReleaseDoubleArrayElements(realInfo, ri, mode);
    if (in != nullptr) env->ReleaseDoubleArrayElements(inputs, in, mode);
    if (st != nullptr) env->ReleaseDoubleArrayElements(states, st, mode);
    if (ns != nullptr) env->ReleaseDoubleArrayElements(nextStates, ns, mode);
    if (out != nullptr) env->ReleaseDoubleArrayElements(outputs, out, mode);
    if (rp != nullptr) env->ReleaseDoubleArrayElements(realParams, rp, mode);
    if (ip != nullptr) env->ReleaseIntArrayElements(intParams, ip, mode);
}

JNIEXPORT void JNICALL Java_kestrel_bench_Baselines_00024EmptyModel_setInputSignal(JNIEnv*, jobject, jdouble) {}
JNIEXPORT void JNICALL Java_kestrel_bench_Baselines_00024EmptyModel_step(JNIEnv*, jobject) {}
JNIEXPORT jdouble JNICALL Java_kestrel_bench_Baselines_00024EmptyModel_getOutputSignal(JNIEnv*, jobject) { return 0.0; }

}

/* The natives of the probe class, as javac -h would declare them. */
#include <jni.h>
JNIEXPORT jdouble JNICALL Java_ShapeProbe_multiplyAdd(JNIEnv *, jclass, jdouble, jdouble, jdouble);

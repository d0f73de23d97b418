/* The machine-dependent part of jni.h for Windows x64, written from JNI's
 * definitions of the primitive types: jint is 32 bits, which on Windows is long; jlong is 64
 * bits; jbyte is signed. Exports are marked dllexport; JNICALL is the platform's calling
 * convention for JNI (__stdcall, which x64 compilers take as the one x64 convention). */
#ifndef KESTREL_WIN32_JNI_MD_H
#define KESTREL_WIN32_JNI_MD_H

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef long jint;
typedef long long jlong;
typedef signed char jbyte;

#endif

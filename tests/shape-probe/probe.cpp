// A library that the shape check must refuse: its build lets the compiler fuse the multiply and
// the add into one instruction (or, for the x87 probe, compute in 80-bit x87 registers). It
// includes no header, so that it builds for any instruction set of the target's family. The
// Windows probes also build it with one more fault each: an allocation (SHAPE_PROBE_ALLOCATES),
// an export beyond the natives (SHAPE_PROBE_EXTRA_EXPORT), or the C runtime's start-up code.
#if defined(_WIN32)
#define SHAPE_PROBE_EXPORT extern "C" __declspec(dllexport)
#else
#define SHAPE_PROBE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#if defined(SHAPE_PROBE_ALLOCATES)
extern "C" void* malloc(decltype(sizeof 0));
#endif

SHAPE_PROBE_EXPORT double Java_ShapeProbe_multiplyAdd(void* /*env*/, void* /*class*/, double a,
                                                      double b, double c)
{
#if defined(SHAPE_PROBE_ALLOCATES)
    if (malloc(sizeof a) == nullptr) return 0.0;
#endif
    return a * b + c;
}

#if defined(SHAPE_PROBE_EXTRA_EXPORT)
SHAPE_PROBE_EXPORT int shapeProbeHelper() { return 1; }
#endif

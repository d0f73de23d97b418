// A library that the shape check must refuse: its build lets the compiler fuse the multiply and
// the add into one instruction (or, for the x87 probe, compute in 80-bit x87 registers). It
// includes no header, so that it builds for any instruction set of the target's family.
extern "C" __attribute__((visibility("default"))) double Java_ShapeProbe_multiplyAdd(
    void* /*env*/, void* /*class*/, double a, double b, double c) {
    return a * b + c;
}

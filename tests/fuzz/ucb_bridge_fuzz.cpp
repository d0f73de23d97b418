// Fuzz target: the user-code-block bridge, each block's exported ucbHook called on the fake
// JVM (fake_jvm.hpp).
//
// One input picks a block; for each of the fields n, m and p whether it is declared, inherited,
// missing, of another type or static, and its value; for each of the eight arrays whether it is
// null, one element short, exact or longer, and its contents; and which pin, if any, fails.
// The outcome is predicted independently of the bridge:
//  - the first field that GetFieldID cannot find: NoSuchFieldError, nothing changes;
//  - else the first array, in parameter order, that is null (NullPointerException naming it)
//    or shorter than the block needs (IllegalArgumentException naming it); nothing changes;
//  - else, if the chosen pin failed: OutOfMemoryError, nothing changes;
//  - else no exception, and the eight Java arrays hold exactly what ucbEntry makes of the same
//    contents and the field values.
// The fake checks the JNI rules on every call (fake_jvm.hpp): no access outside a Java array
// (each pin is a heap copy of exactly its length), every pinned array released exactly once,
// no JNI call but releases while an exception is pending. Parameter values set before the call
// show whether ucbEntry ran: an init call reloads the defaults.

#include "fake_jvm.hpp"
#include "fuzz_support.hpp"
#include "ucb_blocks.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using fuzz::fail;
using fuzz::Reader;
using fuzz::sameBits;
using fuzz::UcbBlock;

enum class FieldForm { Declared, Inherited, Missing, OtherType, Static };

FieldForm readFieldForm(Reader& in)
{
    const int b = in.byte() % 16;
    if (b < 10) return FieldForm::Declared;
    if (b < 12) return FieldForm::Inherited;
    if (b == 12) return FieldForm::Missing;
    if (b == 13 || b == 15) return FieldForm::OtherType;
    return FieldForm::Static;
}

struct ArrayArgument {
    const char* name;
    bool holdsInts;
    jint minimum;  // what the block needs
    bool isNull;
    std::vector<jint> ints;
    std::vector<jdouble> doubles;

    std::size_t length() const { return holdsInts ? ints.size() : doubles.size(); }
};

void readArray(Reader& in, ArrayArgument& argument)
{
    const int form = in.byte() % 16;
    argument.isNull = form == 0;
    std::size_t length = static_cast<std::size_t>(argument.minimum);
    if (form == 1 && length > 0) length -= 1;
    if (form >= 10) length += static_cast<std::size_t>(form - 9);
    if (argument.isNull) length = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (argument.holdsInts) {
            argument.ints.push_back(in.integer());
        } else {
            argument.doubles.push_back(in.real());
        }
    }
}

std::vector<jdouble> parameters(const UcbBlock& block)
{
    std::vector<jdouble> values(block.parameterCount, 0.0);
    for (std::size_t i = 0; i < block.parameterCount; ++i) {
        if (block.parameters[i].get != nullptr) values[i] = block.parameters[i].get(nullptr, nullptr);
    }
    return values;
}

// Values no default equals, so a reload of the defaults shows.
void setMarkers(const UcbBlock& block)
{
    for (std::size_t i = 0; i < block.parameterCount; ++i) {
        if (block.parameters[i].set != nullptr) {
            block.parameters[i].set(nullptr, nullptr, 1234.5 + static_cast<double>(i));
        }
    }
}

void resetOnly(const UcbBlock& block)
{
    std::array<jint, 4> intInfo = {0, 1, 0, 1};
    std::array<jdouble, 2> realInfo = {0.0, 0.1};
    std::vector<jdouble> inputs(static_cast<std::size_t>(block.n));
    std::vector<jdouble> states(static_cast<std::size_t>(block.p));
    std::vector<jdouble> nextStates(static_cast<std::size_t>(block.p));
    std::vector<jdouble> outputs(static_cast<std::size_t>(block.m));
    block.entry(intInfo.data(), realInfo.data(), inputs.data(), &block.n, states.data(), nextStates.data(),
                &block.p, outputs.data(), &block.m, nullptr, nullptr);
}

bool sameContents(fake::Jvm& jvm, const std::vector<void*>& handles, const std::vector<ArrayArgument>& arrays)
{
    for (std::size_t i = 0; i < arrays.size(); ++i) {
        if (arrays[i].isNull) continue;
        const bool same = arrays[i].holdsInts
                              ? sameBits(jvm.contents(static_cast<jintArray>(handles[i])), arrays[i].ints)
                              : sameBits(jvm.contents(static_cast<jdoubleArray>(handles[i])), arrays[i].doubles);
        if (!same) {
            std::fprintf(stderr, "array %s differs\n", arrays[i].name);
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    const UcbBlock& block = *fuzz::ucbBlocks[in.byte() % fuzz::ucbBlocks.size()];

    // The fields, and whether GetFieldID("x", "I") finds each.
    const std::array<const char*, 3> fieldNames = {"n", "m", "p"};
    const std::array<jint, 3> blockCounts = {block.n, block.m, block.p};
    std::array<FieldForm, 3> forms{};
    std::array<jint, 3> counts{};
    std::vector<fake::Field> declared;
    std::vector<fake::Field> inherited;
    for (std::size_t i = 0; i < 3; ++i) {
        forms[i] = readFieldForm(in);
        counts[i] = in.byte() < 224 ? blockCounts[i] : in.integer();
        switch (forms[i]) {
        case FieldForm::Declared: declared.push_back({fieldNames[i], "I"}); break;
        case FieldForm::Inherited: inherited.push_back({fieldNames[i], "I"}); break;
        case FieldForm::Missing: break;
        case FieldForm::OtherType: declared.push_back({fieldNames[i], "D"}); break;
        case FieldForm::Static: declared.push_back({fieldNames[i], "I", true}); break;
        }
    }

    std::vector<ArrayArgument> arrays = {
        {"intInfo", true, 4, false, {}, {}},        {"realInfo", false, 2, false, {}, {}},
        {"inputs", false, block.n, false, {}, {}},  {"states", false, block.p, false, {}, {}},
        {"nextStates", false, block.p, false, {}, {}}, {"outputs", false, block.m, false, {}, {}},
        {"realParams", false, 0, false, {}, {}},    {"intParams", true, 0, false, {}, {}},
    };
    for (ArrayArgument& argument : arrays) readArray(in, argument);
    const int failingPin = in.byte() % 12;  // 1 to 8: that pin fails; otherwise none

    fake::Jvm jvm;
    const jclass base = jvm.defineClass("Base", inherited);
    const jclass blockClass = jvm.defineClass(block.javaClass, declared, base);
    const jobject self = jvm.newObject(block.javaClass, blockClass);
    for (std::size_t i = 0; i < 3; ++i) jvm.setInt(self, fieldNames[i], counts[i]);
    std::vector<void*> handles;
    for (const ArrayArgument& argument : arrays) {
        if (argument.isNull) {
            handles.push_back(nullptr);
        } else if (argument.holdsInts) {
            handles.push_back(jvm.newIntArray(argument.name, argument.ints));
        } else {
            handles.push_back(jvm.newDoubleArray(argument.name, argument.doubles));
        }
    }

    // The prediction, up to whether the chosen pin is reached.
    const char* expectedException = nullptr;
    const char* expectedName = nullptr;
    for (std::size_t i = 0; i < 3 && expectedException == nullptr; ++i) {
        if (forms[i] != FieldForm::Declared && forms[i] != FieldForm::Inherited) {
            expectedException = "java/lang/NoSuchFieldError";
            expectedName = fieldNames[i];
        }
    }
    for (const ArrayArgument& argument : arrays) {
        if (expectedException != nullptr) break;
        if (argument.isNull) {
            expectedException = "java/lang/NullPointerException";
            expectedName = argument.name;
        } else if (argument.length() < static_cast<std::size_t>(argument.minimum)) {
            expectedException = "java/lang/IllegalArgumentException";
            expectedName = argument.name;
        }
    }

    // What ucbEntry makes of the same contents, from the same parameters.
    resetOnly(block);
    setMarkers(block);
    std::vector<ArrayArgument> reference = arrays;
    if (expectedException == nullptr) {
        block.entry(reference[0].ints.data(), reference[1].doubles.data(), reference[2].doubles.data(), &counts[0],
                    reference[3].doubles.data(), reference[4].doubles.data(), &counts[2], reference[5].doubles.data(),
                    &counts[1], reference[6].doubles.data(), reference[7].ints.data());
    }
    const std::vector<jdouble> parametersAfterEntry = parameters(block);
    setMarkers(block);
    const std::vector<jdouble> markers = parameters(block);

    jvm.failPin(failingPin <= 8 ? failingPin : 0);
    block.hook(jvm.env(), self, static_cast<jintArray>(handles[0]), static_cast<jdoubleArray>(handles[1]),
               static_cast<jdoubleArray>(handles[2]), static_cast<jdoubleArray>(handles[3]),
               static_cast<jdoubleArray>(handles[4]), static_cast<jdoubleArray>(handles[5]),
               static_cast<jdoubleArray>(handles[6]), static_cast<jintArray>(handles[7]));
    jvm.checkAllReleased();

    if (expectedException == nullptr && jvm.pinFailed()) expectedException = "java/lang/OutOfMemoryError";
    if (expectedException != nullptr) {
        const std::string pendingClass = jvm.pendingException() ? jvm.pendingException()->className : "";
        const std::string pendingMessage = jvm.pendingException() ? jvm.pendingException()->message : "";
        if (pendingClass != expectedException) {
            std::fprintf(stderr, "%s: expected %s (%s), pending: '%s'\n", block.library, expectedException,
                         expectedName != nullptr ? expectedName : "", jvm.pendingException()->className.c_str());
            fail("the call did not end with the expected exception");
        }
        if (expectedName != nullptr && pendingMessage.find(expectedName) == std::string::npos) {
            fail("the exception's message does not name", expectedName);
        }
        if (!sameContents(jvm, handles, arrays)) fail("a rejected call changed an array");
        if (!sameBits(parameters(block), markers)) fail("a rejected call ran ucbEntry (the parameters changed)");
        return 0;
    }
    if (jvm.pendingException()) fail("an exception is pending after a call in order:", jvm.pendingException()->className.c_str());
    if (!sameContents(jvm, handles, reference)) fail("the Java arrays differ from what ucbEntry makes of them");
    if (!sameBits(parameters(block), parametersAfterEntry)) fail("the parameters differ from ucbEntry's");
    return 0;
}

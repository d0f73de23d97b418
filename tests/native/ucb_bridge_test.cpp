// The JNI side of ucbHook: which JNI functions it calls, in which order and with which
// arguments, and what it leaves behind when a field is missing, an array is null or too short,
// or a pin fails. Driven through threeterm unless a case needs another block's sizes.

#include "Kestrel_SequentialDataProcessing_DadudUcbFirstTest.h"
#include "Kestrel_SequentialDataProcessing_DadudUcbIntegratorTest.h"
#include "Kestrel_SequentialDataProcessing_DadudUcbPidBlock.h"
#include "Kestrel_SequentialDataProcessing_DadudUcbRampTest.h"
#include "ucb_call.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

const char* const parameterNames[8] = {"intInfo", "realInfo", "inputs", "states",
                                       "nextStates", "outputs", "realParams", "intParams"};

bool holdsInts(std::size_t parameter) { return parameter == 0 || parameter == 7; }

struct BlockHook {
    const char* javaClass;
    UcbHook hook;
    Counts counts;
};

const BlockHook threeterm{"DadudUcbPidBlock", Java_Kestrel_SequentialDataProcessing_DadudUcbPidBlock_ucbHook,
                          {1, 1, 2}};
const BlockHook halfstep{"DadudUcbIntegratorTest",
                         Java_Kestrel_SequentialDataProcessing_DadudUcbIntegratorTest_ucbHook, {1, 1, 1}};
const BlockHook slopeacc{"DadudUcbRampTest", Java_Kestrel_SequentialDataProcessing_DadudUcbRampTest_ucbHook,
                         {0, 1, 1}};
const BlockHook lagdiff{"DadudUcbFirstTest", Java_Kestrel_SequentialDataProcessing_DadudUcbFirstTest_ucbHook,
                        {2, 1, 1}};

// An init call of threeterm with u = 1.0 and T = 0.1, whose results are 1000.0, nextStates
// 10.0, 0.0 and states 10.0, -0.1.
UcbArrays pidInitCall()
{
    UcbArrays arrays;
    arrays.intInfo = {0, 1, 0, 0};
    arrays.realInfo = {0.0, 0.1};
    arrays.inputs = {1.0};
    arrays.states = {untouched, untouched};
    arrays.nextStates = {untouched, untouched};
    arrays.outputs = {untouched};
    arrays.realParams = {quietNanPayload};
    arrays.intParams = {untouchedInt};
    return arrays;
}

UcbArrays pidInitResults(UcbArrays call)
{
    call.outputs = {1000.0};
    call.nextStates = {10.0, 0.0};
    call.states = {10.0, -0.1};
    return call;
}

const std::vector<fake::Field> countFields = {{"n", "I"}, {"m", "I"}, {"p", "I"}};

// Defines the class of the receiving object in the given JVM.
using ClassMaker = std::function<jclass(fake::Jvm&)>;

ClassMaker classDeclaring(std::string name, std::vector<fake::Field> fields = countFields)
{
    return [=](fake::Jvm& jvm) { return jvm.defineClass(name, fields); };
}

// A fake JVM holding the receiving object and the eight Java arrays of one call.
class Bridge {
public:
    Bridge(const UcbArrays& arrays, Counts counts, const ClassMaker& makeClass)
    {
        self = jvm.newObject("self", makeClass(jvm), {{"n", counts.n}, {"m", counts.m}, {"p", counts.p}});
        handles = {jvm.newIntArray("intInfo", arrays.intInfo),
                   jvm.newDoubleArray("realInfo", arrays.realInfo),
                   jvm.newDoubleArray("inputs", arrays.inputs),
                   jvm.newDoubleArray("states", arrays.states),
                   jvm.newDoubleArray("nextStates", arrays.nextStates),
                   jvm.newDoubleArray("outputs", arrays.outputs),
                   jvm.newDoubleArray("realParams", arrays.realParams),
                   jvm.newIntArray("intParams", arrays.intParams)};
    }

    void call(UcbHook hook)
    {
        hook(jvm.env(), self, static_cast<jintArray>(handles[0]), static_cast<jdoubleArray>(handles[1]),
             static_cast<jdoubleArray>(handles[2]), static_cast<jdoubleArray>(handles[3]),
             static_cast<jdoubleArray>(handles[4]), static_cast<jdoubleArray>(handles[5]),
             static_cast<jdoubleArray>(handles[6]), static_cast<jintArray>(handles[7]));
    }

    // What the Java arrays hold now; a null array reads as empty.
    UcbArrays contents() const
    {
        UcbArrays arrays;
        arrays.intInfo = ints(0);
        arrays.realInfo = doubles(1);
        arrays.inputs = doubles(2);
        arrays.states = doubles(3);
        arrays.nextStates = doubles(4);
        arrays.outputs = doubles(5);
        arrays.realParams = doubles(6);
        arrays.intParams = ints(7);
        return arrays;
    }

    fake::Jvm jvm;
    jobject self = nullptr;
    std::array<jarray, 8> handles{};

private:
    std::vector<jint> ints(std::size_t i) const
    {
        return handles[i] ? jvm.contents(static_cast<jintArray>(handles[i])) : std::vector<jint>{};
    }
    std::vector<jdouble> doubles(std::size_t i) const
    {
        return handles[i] ? jvm.contents(static_cast<jdoubleArray>(handles[i])) : std::vector<jdouble>{};
    }
};

Log lookups(const std::string& className)
{
    Log log{"GetObjectClass(self)"};
    for (const char* field : {"n", "m", "p"}) {
        log.push_back("GetFieldID(" + className + ", " + field + ", I)");
        log.push_back(std::string("GetIntField(self, ") + field + ")");
    }
    return log;
}

Log pins(std::size_t count)
{
    Log log;
    for (std::size_t i = 0; i < count; ++i) {
        log.push_back(std::string(holdsInts(i) ? "GetIntArrayElements(" : "GetDoubleArrayElements(") +
                      parameterNames[i] + ")");
    }
    return log;
}

Log releases(std::size_t count, const std::string& mode)
{
    Log log;
    for (std::size_t i = 0; i < count; ++i) {
        log.push_back(std::string(holdsInts(i) ? "ReleaseIntArrayElements(" : "ReleaseDoubleArrayElements(") +
                      parameterNames[i] + ", " + mode + ")");
    }
    return log;
}

Log operator+(Log first, const Log& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Whether a log line is a call of a JNI function that the bridge's order of calls names: the
// class and field lookups, the field reads, the pins and the releases.
bool inCallOrder(const std::string& line)
{
    for (const char* function : {"GetObjectClass(", "GetFieldID(", "GetIntField(", "GetIntArrayElements(",
                                 "GetDoubleArrayElements(", "ReleaseIntArrayElements(",
                                 "ReleaseDoubleArrayElements("}) {
        if (line.starts_with(function)) return true;
    }
    return false;
}

// The calls of `log` that the order of calls names, in their order. The bridge's own argument
// checks (GetArrayLength, and FindClass and ThrowNew for a null or short array) are its
// private business, as long as they come before the first pin: expectChecksBeforePins.
Log callOrder(const Log& log)
{
    Log order;
    for (const std::string& line : log) {
        if (inCallOrder(line)) order.push_back(line);
    }
    return order;
}

// Every call outside the order of calls is an argument check, made before anything is pinned.
void expectChecksBeforePins(const Log& log)
{
    bool pinned = false;
    for (const std::string& line : log) {
        pinned = pinned || line.find("ArrayElements(") != std::string::npos;
        if (inCallOrder(line)) continue;
        EXPECT_FALSE(pinned) << line << " after the first pin";
        EXPECT_TRUE(line.starts_with("GetArrayLength(") || line.starts_with("FindClass(") ||
                    line.starts_with("ThrowNew("))
            << line << " is no argument check";
    }
}

// What a call that gets past the lookups and the argument checks does: look up and read the
// three counts, pin the eight arrays in parameter order, release them in the same order with
// mode 0.
Log normalCall(const std::string& className)
{
    return lookups(className) + pins(8) + releases(8, "0");
}

void expectNormalCall(const fake::Jvm& jvm, const std::string& className)
{
    EXPECT_EQ(callOrder(jvm.log()), normalCall(className));
    expectChecksBeforePins(jvm.log());
}



void expectNothingPending(const fake::Jvm& jvm)
{
    EXPECT_FALSE(jvm.pendingException().has_value())
        << jvm.pendingException()->className << " pending: " << jvm.pendingException()->message;
}

void expectPending(const fake::Jvm& jvm, const std::string& className, const std::string& message)
{
    ASSERT_TRUE(jvm.pendingException().has_value()) << "expected " << className << " pending";
    EXPECT_EQ(jvm.pendingException()->className, className);
    EXPECT_EQ(jvm.pendingException()->message, message);
}

TEST(UcbBridge, NormalCallLooksUpChecksPinsAndReleasesInParameterOrder)
{
    const UcbArrays arrays = pidInitCall();
    Bridge bridge(arrays, threeterm.counts, classDeclaring("DadudUcbPidBlock"));
    bridge.call(threeterm.hook);

    expectNormalCall(bridge.jvm, threeterm.javaClass);
    expectNothingPending(bridge.jvm);
    // The copies written by the block reach the Java arrays through the mode-0 releases.
    EXPECT_SAME_ARRAYS(bridge.contents(), pidInitResults(arrays));
}

TEST(UcbBridge, EveryBlockMakesTheSameCallsOnANormalCall)
{
    const struct {
        BlockHook block;
        UcbArrays arrays;
        double output;  // of the init call
    } cases[] = {
        {halfstep, {{0, 1, 0, 0}, {0.0, 0.5}, {1.0}, {0.0}, {0.0}, {0.0}, {}, {}}, 20.0},
        {slopeacc, {{0, 1, 0, 0}, {19.0, 0.5}, {}, {0.0}, {0.0}, {0.0}, {}, {}}, 15.0},
        {lagdiff, {{0, 1, 0, 0}, {0.0, 0.5}, {5.0, 2.0}, {0.0}, {0.0}, {0.0}, {}, {}}, 97.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block.javaClass);
        Bridge bridge(c.arrays, c.block.counts, classDeclaring(c.block.javaClass));
        bridge.call(c.block.hook);
        expectNormalCall(bridge.jvm, c.block.javaClass);
        expectNothingPending(bridge.jvm);
        EXPECT_SAME_BITS(bridge.contents().outputs[0], c.output);
    }
}

TEST(UcbBridge, FieldsAreLookedUpAgainOnEveryCall)
{
    Bridge bridge(pidInitCall(), threeterm.counts, classDeclaring("DadudUcbPidBlock"));
    bridge.call(threeterm.hook);
    bridge.jvm.clearLog();
    bridge.call(threeterm.hook);
    expectNormalCall(bridge.jvm, threeterm.javaClass);
}

// A missing field, or one that is not an int, ends the call at its GetFieldID: the JVM's
// NoSuchFieldError stays pending, nothing is pinned and no array changes, not even intInfo[0].
TEST(UcbBridge, MissingFieldEndsTheCallAtItsLookup)
{
    const struct {
        const char* missing;
        std::vector<fake::Field> fields;
        std::size_t fieldsRead;
    } cases[] = {
        {"n", {{"m", "I"}, {"p", "I"}}, 0},
        {"n", {{"n", "D"}, {"m", "I"}, {"p", "I"}}, 0},
        {"m", {{"n", "I"}, {"p", "I"}}, 1},
        {"p", {{"n", "I"}, {"m", "I"}}, 2},
        {"p", {{"n", "I"}, {"m", "I"}, {"p", "J"}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("without an int field ") + c.missing);
        const UcbArrays arrays = pidInitCall();
        Bridge bridge(arrays, threeterm.counts, classDeclaring("DadudUcbPidBlock", c.fields));
        bridge.call(threeterm.hook);

        Log expected = lookups("DadudUcbPidBlock");
        expected.resize(1 + 2 * c.fieldsRead + 1);  // up to and including the failed GetFieldID
        EXPECT_EQ(bridge.jvm.log(), expected);
        expectPending(bridge.jvm, "java/lang/NoSuchFieldError", c.missing);
        EXPECT_SAME_ARRAYS(bridge.contents(), arrays);
    }
}

// When the k-th pin fails the JVM has an OutOfMemoryError pending: the k - 1 arrays pinned
// before are released in pinning order without copy-back, and the block does not run.
TEST(UcbBridge, FailedPinReleasesTheEarlierPinsWithoutCopyBack)
{
    for (std::size_t k = 1; k <= 8; ++k) {
        SCOPED_TRACE(std::string("pin of ") + parameterNames[k - 1] + " fails");
        UcbArrays arrays = pidInitCall();
        arrays.intInfo[0] = 7;
        Bridge bridge(arrays, threeterm.counts, classDeclaring("DadudUcbPidBlock"));
        bridge.jvm.failPin(static_cast<int>(k));
        bridge.call(threeterm.hook);

        EXPECT_EQ(callOrder(bridge.jvm.log()), lookups("DadudUcbPidBlock") + pins(k) + releases(k - 1, "JNI_ABORT"));
        expectChecksBeforePins(bridge.jvm.log());
        expectPending(bridge.jvm, "java/lang/OutOfMemoryError", parameterNames[k - 1]);
        EXPECT_SAME_ARRAYS(bridge.contents(), arrays);
    }
}

TEST(UcbBridge, NullArrayThrowsNullPointerExceptionNamingTheParameter)
{
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(std::string(parameterNames[i]) + " is null");
        const UcbArrays arrays = pidInitCall();
        Bridge bridge(arrays, threeterm.counts, classDeclaring("DadudUcbPidBlock"));
        bridge.handles[i] = nullptr;
        const UcbArrays before = bridge.contents();
        bridge.call(threeterm.hook);

        EXPECT_EQ(callOrder(bridge.jvm.log()), lookups("DadudUcbPidBlock"));
        expectChecksBeforePins(bridge.jvm.log());
        expectPending(bridge.jvm, "java/lang/NullPointerException", parameterNames[i]);
        EXPECT_SAME_ARRAYS(bridge.contents(), before);
    }
}

// An array shorter than the block needs (intInfo 4, realInfo 2, inputs n, states and nextStates
// p, outputs m elements) throws IllegalArgumentException before anything is pinned.
TEST(UcbBridge, ShortArrayThrowsIllegalArgumentException)
{
    const struct {
        BlockHook block;
        std::size_t parameter;
        std::size_t length;
        const char* message;
    } cases[] = {
        {threeterm, 0, 3, "intInfo has length 3 but needs at least 4"},
        {threeterm, 0, 0, "intInfo has length 0 but needs at least 4"},
        {threeterm, 1, 1, "realInfo has length 1 but needs at least 2"},
        {threeterm, 2, 0, "inputs has length 0 but needs at least 1"},
        {threeterm, 3, 1, "states has length 1 but needs at least 2"},
        {threeterm, 4, 1, "nextStates has length 1 but needs at least 2"},
        {threeterm, 5, 0, "outputs has length 0 but needs at least 1"},
        {lagdiff, 2, 1, "inputs has length 1 but needs at least 2"},
        {halfstep, 3, 0, "states has length 0 but needs at least 1"},
        {slopeacc, 4, 0, "nextStates has length 0 but needs at least 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        UcbArrays arrays;
        arrays.intInfo = {0, 1, 0, 0};
        arrays.realInfo = {0.0, 0.5};
        arrays.inputs = std::vector<double>(static_cast<std::size_t>(c.block.counts.n), 1.0);
        arrays.states = std::vector<double>(static_cast<std::size_t>(c.block.counts.p), untouched);
        arrays.nextStates = arrays.states;
        arrays.outputs = std::vector<double>(static_cast<std::size_t>(c.block.counts.m), untouched);
        std::vector<double>* const doubleArrays[] = {nullptr, &arrays.realInfo, &arrays.inputs,
                                                     &arrays.states, &arrays.nextStates, &arrays.outputs};
        if (c.parameter == 0) {
            arrays.intInfo.resize(c.length);
        } else {
            doubleArrays[c.parameter]->resize(c.length);
        }

        Bridge bridge(arrays, c.block.counts, classDeclaring(c.block.javaClass));
        bridge.call(c.block.hook);

        EXPECT_EQ(callOrder(bridge.jvm.log()), lookups(c.block.javaClass));
        expectChecksBeforePins(bridge.jvm.log());
        expectPending(bridge.jvm, "java/lang/IllegalArgumentException", c.message);
        EXPECT_SAME_ARRAYS(bridge.contents(), arrays);
    }
}

TEST(UcbBridge, ArraysAreCheckedInParameterOrder)
{
    UcbArrays arrays = pidInitCall();
    arrays.outputs = {};  // too short, but states comes first
    Bridge nullFirst(arrays, threeterm.counts, classDeclaring("DadudUcbPidBlock"));
    nullFirst.handles[3] = nullptr;
    nullFirst.call(threeterm.hook);
    expectPending(nullFirst.jvm, "java/lang/NullPointerException", "states");

    arrays = pidInitCall();
    arrays.intInfo = {0, 1, 0};  // too short, before the null realInfo
    Bridge shortFirst(arrays, threeterm.counts, classDeclaring("DadudUcbPidBlock"));
    shortFirst.handles[1] = nullptr;
    shortFirst.call(threeterm.hook);
    expectPending(shortFirst.jvm, "java/lang/IllegalArgumentException", "intInfo has length 3 but needs at least 4");
}

// The fields are looked up in the class GetObjectClass gives, so an object of a subclass works,
// whether the fields are inherited from the block's class or declared in the subclass itself.
TEST(UcbBridge, FieldsOfASubclassObjectAreFound)
{
    const ClassMaker inherited = [](fake::Jvm& jvm) {
        return jvm.defineClass("PidSubclass", {}, jvm.defineClass("DadudUcbPidBlock", countFields));
    };
    const ClassMaker declaredInSubclass = [](fake::Jvm& jvm) {
        return jvm.defineClass("PidSubclass", countFields, jvm.defineClass("DadudUcbPidBlock", {}));
    };
    for (const ClassMaker& makeClass : {inherited, declaredInSubclass}) {
        const UcbArrays arrays = pidInitCall();
        Bridge bridge(arrays, threeterm.counts, makeClass);
        bridge.call(threeterm.hook);
        expectNormalCall(bridge.jvm, "PidSubclass");
        expectNothingPending(bridge.jvm);
        EXPECT_SAME_ARRAYS(bridge.contents(), pidInitResults(arrays));
    }
}

// The counts come from the object's fields: a threeterm object whose p is 1 gets -2 and no
// other change, through a normal sequence of pins and releases.
TEST(UcbBridge, CountsThatDoNotMatchTheBlockGiveMinusTwo)
{
    UcbArrays arrays = pidInitCall();
    arrays.intInfo[0] = 7;
    Bridge bridge(arrays, {1, 1, 1}, classDeclaring("DadudUcbPidBlock"));
    bridge.call(threeterm.hook);

    expectNormalCall(bridge.jvm, threeterm.javaClass);
    expectNothingPending(bridge.jvm);
    UcbArrays expected = arrays;
    expected.intInfo[0] = -2;
    EXPECT_SAME_ARRAYS(bridge.contents(), expected);
}

TEST(UcbBridge, EmptyParameterArraysBehaveLikeLongerOnes)
{
    UcbArrays empty = pidInitCall();
    empty.realParams = {};
    empty.intParams = {};
    Bridge bridge(empty, threeterm.counts, classDeclaring("DadudUcbPidBlock"));
    bridge.call(threeterm.hook);
    expectNormalCall(bridge.jvm, threeterm.javaClass);
    expectNothingPending(bridge.jvm);
    EXPECT_SAME_ARRAYS(bridge.contents(), pidInitResults(empty));
}

TEST(UcbBridge, RampBlockRunsWithEmptyInputs)
{
    UcbArrays arrays;
    arrays.intInfo = {0, 1, 0, 0};
    arrays.realInfo = {21.0, 0.5};
    arrays.inputs = {};
    arrays.states = {untouched};
    arrays.nextStates = {untouched};
    arrays.outputs = {untouched};
    Bridge bridge(arrays, slopeacc.counts, classDeclaring("DadudUcbRampTest"));
    bridge.call(slopeacc.hook);

    expectNormalCall(bridge.jvm, slopeacc.javaClass);
    expectNothingPending(bridge.jvm);
    UcbArrays expected = arrays;
    expected.outputs = {15.0};
    expected.nextStates = {3.5};
    expected.states = {2.5};
    EXPECT_SAME_ARRAYS(bridge.contents(), expected);
}

}  // namespace

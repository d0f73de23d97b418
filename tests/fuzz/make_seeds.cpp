// Writes the seed corpus of each fuzz target: make_seeds <folder> fills <folder>/<target>/.
// The committed corpus is tests/fuzz/corpus; `cmake --build --preset release --target
// fuzz-seeds` rewrites it, and the test fuzz_seeds.current fails when it is not what this
// program writes today. Change this program with a target's input format.
//
// Each seed is a short, meaningful run in the byte format the target's Reader takes
// (fuzz_support.hpp): a double is one selector byte, an index into specialDoubles, or a byte
// past them and eight raw bytes; an int likewise with specialInts and four raw bytes. The
// selectors are looked up in those tables, so the seeds follow any change of them. The blocks
// come from the catalogue (fuzz_catalogue.hpp), as the targets take them: a target picks a
// block by its index there, so a block added to the catalogue changes the seeds, and its own
// seeds come with it.

#include "fuzz_catalogue.hpp"
#include "fuzz_support.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Seeds = std::map<std::string, Bytes>;

constexpr std::uint8_t rawFollows = 0xff;

const double nan = fuzz::fromBits(0x7ff80000c0ffee42);   // a quiet NaN with a payload
const double snan = fuzz::fromBits(0xfff0000000000badULL);  // a signalling NaN with a payload, sign set
const double inf = std::numeric_limits<double>::infinity();
const double tiny = std::numeric_limits<double>::denorm_min();
constexpr jint intMin = std::numeric_limits<jint>::min();

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes times(const Bytes& a, std::size_t count)
{
    Bytes out;
    for (std::size_t i = 0; i < count; ++i) out = out + a;
    return out;
}

Bytes byte(unsigned value) { return {static_cast<std::uint8_t>(value)}; }

Bytes littleEndian(std::uint64_t bits, int bytes)
{
    Bytes out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    return out;
}

Bytes real(double value)
{
    for (std::size_t i = 0; i < fuzz::specialDoubles.size(); ++i) {
        if (fuzz::sameBits(fuzz::specialDoubles[i], value)) return byte(static_cast<unsigned>(i));
    }
    return byte(rawFollows) + littleEndian(fuzz::bitsOf(value), 8);
}

Bytes integer(jint value)
{
    for (std::size_t i = 0; i < fuzz::specialInts.size(); ++i) {
        if (fuzz::specialInts[i] == value) return byte(static_cast<unsigned>(i));
    }
    return byte(rawFollows) + littleEndian(static_cast<std::uint32_t>(value), 4);
}

struct Block {
    const char* name;
    unsigned index;  // in fuzz::ucbBlocks
    std::size_t n, m, p;
    std::size_t setters;
};

#define UCB_BLOCK(name, n, m, p, setters) Block{#name, 0, n, m, p, setters},
const std::vector<Block> blocks = [] {
    std::vector<Block> list = {KESTREL_FUZZ_UCB_BLOCKS(UCB_BLOCK)};
    for (std::size_t i = 0; i < list.size(); ++i) list[i].index = static_cast<unsigned>(i);
    return list;
}();

const Block& ucbBlock(const char* name)
{
    for (const Block& b : blocks) {
        if (std::strcmp(b.name, name) == 0) return b;
    }
    std::fprintf(stderr, "make_seeds: the catalogue has no user-code block %s\n", name);
    std::exit(1);
}

// ucb_entry_fuzz: one call. A count of 0 is the block's own, any other is given as an int.
Bytes entryCall(const Block& b, std::array<jint, 4> info, std::array<double, 2> realInfo, std::array<double, 2> inputs,
                std::array<double, 2> states, std::array<jint, 3> counts = {0, 0, 0})
{
    Bytes out;
    for (jint count : counts) out = out + (count == 0 ? byte(0) : byte(rawFollows) + integer(count));
    for (jint value : info) out = out + integer(value);
    for (double value : realInfo) out = out + real(value);
    for (std::size_t i = 0; i < b.n; ++i) out = out + real(inputs[i]);
    for (std::size_t i = 0; i < b.p; ++i) out = out + real(states[i]);
    return out + times(real(snan), b.p) + times(real(nan), b.m);  // nextStates, outputs before the call
}

Seeds entrySeeds()
{
    Seeds seeds;
    for (const Block& b : blocks) {
        const Bytes head = byte(b.index | 0x10) + times(byte(0), b.setters);
        const Bytes init = entryCall(b, {0, 1, 0, 0}, {21.0, 0.1}, {1.0, 2.0}, {10.0, 0.1});
        const Bytes step = entryCall(b, {7, 0, 0, 0}, {22.0, 0.1}, {1.0, -0.0}, {10.0, 0.2});
        seeds[std::string(b.name) + "-init-then-step"] = head + init + step;
        const Bytes odd = entryCall(b, {0, 2, 0, 1}, {inf, tiny}, {nan, inf}, {-0.0, snan});
        const Bytes mismatch = entryCall(b, {intMin, -1, 0, 1}, {0.0, 0.5}, {1.0, 1.0}, {1.0, 1.0}, {0, 0, 3});
        const Bytes firstSetter = b.setters > 0 ? byte(1) + real(1000.0) + times(byte(0), b.setters - 1) : Bytes{};
        seeds[std::string(b.name) + "-skip-and-mismatch"] = byte(b.index) + firstSetter + odd + mismatch;
    }
    return seeds;
}

// ucb_bridge_fuzz: the field forms (0 declared, 10 inherited, 12 missing), each with the
// block's own count; the array forms (0 null, 1 one short, 2 exact, 10 + k: k longer); the pin
// that fails (0: none); intInfo[1].
Bytes bridgeSeed(const Block& b, std::array<unsigned, 3> fieldForms = {0, 0, 0},
                 std::array<unsigned, 8> arrayForms = {2, 2, 2, 2, 2, 2, 2, 2}, unsigned pin = 0, jint flag = 0)
{
    Bytes out = byte(b.index);
    for (unsigned form : fieldForms) out = out + byte(form) + byte(0);
    const std::array<std::size_t, 8> lengths = {4, 2, b.n, b.p, b.p, b.m, 0, 0};
    for (std::size_t k = 0; k < 8; ++k) {
        const unsigned form = arrayForms[k];
        out = out + byte(form);
        if (form == 0) continue;
        std::size_t length = lengths[k];
        if (form == 1 && length > 0) length -= 1;
        if (form >= 10) length += form - 9;
        const bool holdsInts = k == 0 || k == 7;
        for (std::size_t i = 0; i < length; ++i) {
            const std::array<jint, 4> info = {0, flag, 0, 0};
            out = out + (holdsInts ? integer(i < 4 ? info[i] : 7) : real(0.5));
        }
    }
    return out + byte(pin);
}

Seeds bridgeSeeds()
{
    Seeds seeds;
    for (const Block& b : blocks) {
        seeds[std::string(b.name) + "-init"] = bridgeSeed(b, {0, 0, 0}, {2, 2, 2, 2, 2, 2, 2, 2}, 0, 1);
        seeds[std::string(b.name) + "-longer-arrays"] = bridgeSeed(b, {0, 0, 0}, {11, 11, 11, 11, 11, 11, 11, 11});
    }
    seeds["threeterm-missing-p"] = bridgeSeed(ucbBlock("threeterm"), {0, 10, 12});
    seeds["halfstep-null-states"] = bridgeSeed(ucbBlock("halfstep"), {0, 0, 0}, {2, 2, 2, 0, 2, 2, 2, 2});
    seeds["slopeacc-short-outputs"] = bridgeSeed(ucbBlock("slopeacc"), {0, 0, 0}, {2, 2, 2, 2, 2, 1, 2, 2});
    seeds["lagdiff-fourth-pin-fails"] = bridgeSeed(ucbBlock("lagdiff"), {0, 0, 0}, {2, 2, 2, 2, 2, 2, 2, 2}, 4);
    return seeds;
}

// model_fuzz: one operation byte picks the model, the receiver and the export.
struct Model {
    const char* name;
    bool full;
};

#define FULL_MODEL(name, Class, gainAtLoad) Model{#name, true},
#define REDUCED_MODEL(name, Class) Model{#name, false},
const std::vector<Model> models = {KESTREL_FUZZ_MODELS(FULL_MODEL, REDUCED_MODEL)};

enum Export : unsigned { Init, Step, Term, SetIn, GetOut, GetIn, SetGain, GetGain, Status };
// GetOut is also the reduced form's fifth export, so one numbering serves both forms.

unsigned modelIndex(const char* name)
{
    for (std::size_t i = 0; i < models.size(); ++i) {
        if (std::strcmp(models[i].name, name) == 0) return static_cast<unsigned>(i);
    }
    std::fprintf(stderr, "make_seeds: the catalogue has no model %s\n", name);
    std::exit(1);
}

Bytes op(unsigned library, Export e, unsigned receiver = 0)
{
    const auto count = static_cast<unsigned>(models.size());
    return byte(library + count * receiver + 2 * count * e);
}

// How every run starts: the gain of each full-form model's first-time init, then two receivers
// per model, each the form of its initGain (0 declared, 1 inherited, 2 missing, 3 of another
// type, 4 static) and its value. These models have their own; any other takes the last row.
struct Start {
    const char* name;
    double gain;
    std::array<std::pair<unsigned, double>, 2> receivers;
};

const Start starts[] = {
    {"scaler", 1.0, {{{0u, 2.5}, {2u, 0.0}}}},
    {"runsum", 1.77, {{{1u, 1.77}, {3u, 0.0}}}},
    {"recur", 0.0, {{{0u, 0.0}, {4u, 0.0}}}},
    {nullptr, 1.0, {{{0u, 2.5}, {2u, 0.0}}}},
};

const Start& startOf(const char* name)
{
    const Start* row = starts;
    while (row->name != nullptr && std::strcmp(row->name, name) != 0) ++row;
    return *row;
}

Seeds modelSeeds()
{
    Bytes start;
    for (const Model& model : models) {
        if (model.full) start = start + real(startOf(model.name).gain);
    }
    for (const Model& model : models) {
        for (const auto& [form, gain] : startOf(model.name).receivers) start = start + byte(form) + real(gain);
    }
    Seeds seeds;
    // scaler: setInputSignal(2.5), step, then -4.0 without and with a step.
    const unsigned scaler = modelIndex("scaler");
    seeds["scaler-worked-example"] =
        start + op(scaler, SetGain) + real(1.22) + op(scaler, SetIn) + real(2.5) + op(scaler, Step) +
        op(scaler, GetOut) + op(scaler, SetIn) + real(-4.0) + op(scaler, GetOut) + op(scaler, Step) +
        op(scaler, GetOut) + op(scaler, Init, 1) + byte(1) + op(scaler, GetGain) + op(scaler, Status);
    // runsum: inputs 2, 2, -2, 0.5 after init(true), then init(false) and init with byte 2.
    const unsigned runsum = modelIndex("runsum");
    Bytes steps;
    for (double u : {2.0, 2.0, -2.0, 0.5}) steps = steps + op(runsum, SetIn) + real(u) + op(runsum, Step) + op(runsum, GetOut);
    seeds["runsum-worked-example"] = start + op(runsum, Init, 1) + byte(1) + steps + op(runsum, Init) + byte(0) +
                                     op(runsum, Step) + op(runsum, Step) + op(runsum, GetOut) + op(runsum, Init) +
                                     byte(2) + op(runsum, Term) + op(runsum, GetIn);
    // recur: inputs 1, 1, 1, 3, 0.5, then init(true) keeps the output.
    const unsigned recur = modelIndex("recur");
    steps.clear();
    for (double u : {1.0, 1.0, 1.0, 3.0, 0.5}) steps = steps + op(recur, SetIn) + real(u) + op(recur, Step) + op(recur, GetOut);
    seeds["recur-worked-example"] = start + op(recur, Init) + byte(1) + steps + op(recur, Init) + byte(0xff) +
                                    op(recur, GetOut) + op(recur, Step) + op(recur, GetOut);
    // Any other model: a few steps, an init(false) and a step, then a first-time init on the other
    // receiver and the first steps again, which must give the first run's outputs; every getter.
    for (unsigned library = 0; library < models.size(); ++library) {
        const char* name = models[library].name;
        if (seeds.contains(std::string(name) + "-worked-example")) continue;
        Bytes firstSteps;
        for (double u : {1.0, 2.0, -0.5}) {
            firstSteps = firstSteps + op(library, SetIn) + real(u) + op(library, Step) + op(library, GetOut);
        }
        Bytes run = start + op(library, Init) + byte(1) + firstSteps + op(library, Init) + byte(0) +
                    op(library, GetOut) + op(library, Step) + op(library, GetOut) + op(library, Init, 1) + byte(1) +
                    op(library, GetOut) + firstSteps;
        if (models[library].full) run = run + op(library, GetIn) + op(library, GetGain) + op(library, Status);
        seeds[std::string(name) + "-steps"] = run;
    }
    // Infinities and NaNs through every block.
    Bytes nonFinite = start;
    for (unsigned library = 0; library < models.size(); ++library) {
        for (double v : {inf, nan, snan, -0.0, tiny}) {
            nonFinite = nonFinite + op(library, SetIn) + real(v) + op(library, Step) + op(library, Step);
        }
    }
    seeds["non-finite-values"] = nonFinite;
    return seeds;
}

// Writes beside the file, then renames it into place: a failed run leaves no half-written seed.
bool write(const std::filesystem::path& file, const Bytes& data)
{
    const std::filesystem::path scratch = file.string() + ".new";
    std::FILE* out = std::fopen(scratch.c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "make_seeds: cannot write %s: %s\n", scratch.c_str(), std::strerror(errno));
        return false;
    }
    const bool written = std::fwrite(data.data(), 1, data.size(), out) == data.size();
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "make_seeds: cannot write %s: %s\n", scratch.c_str(), std::strerror(errno));
        std::filesystem::remove(scratch);
        return false;
    }
    std::error_code error;
    std::filesystem::rename(scratch, file, error);
    if (error) {
        std::fprintf(stderr, "make_seeds: cannot rename %s: %s\n", scratch.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <folder>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    for (const auto& [target, seeds] : {std::pair{"ucb_entry_fuzz", entrySeeds()},
                                        std::pair{"ucb_bridge_fuzz", bridgeSeeds()},
                                        std::pair{"model_fuzz", modelSeeds()}}) {
        const std::filesystem::path folder = root / target;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            std::fprintf(stderr, "make_seeds: cannot create %s: %s\n", folder.c_str(), error.message().c_str());
            return 1;
        }
        // Seeds this program no longer writes go.
        std::vector<std::filesystem::path> stale;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (!seeds.contains(entry.path().filename().string())) stale.push_back(entry.path());
        }
        for (const auto& path : stale) std::filesystem::remove(path);
        for (const auto& [name, data] : seeds) {
            if (!write(folder / name, data)) return 1;
        }
        std::printf("%s: %zu seeds\n", target, seeds.size());
    }
    return 0;
}

// Throughput of both directions on 64 MiB of prose, beside memcpy of the same
// bytes. Bytes processed count input; "moved" counts input plus output, the
// figure to hold against memcpy's.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "pomfi.h"
#include "prose.h"

namespace {

constexpr std::size_t kSize = 64 << 20;

const std::string& Plain() {
    static const std::string s = pomfi::bench::Prose(kSize);
    return s;
}

const std::string& PomfiText() {
    static const std::string s = pomfi::TranslateToPomfi(pomfi::bench::Prose(kSize / 2));  // about 64 MiB too
    return s;
}

bool Select(benchmark::State& state) {
    const auto kernel = static_cast<pomfi::Kernel>(state.range(0));
    if (!pomfi::UseKernel(kernel)) {
        state.SkipWithError("kernel not available on this processor");
        return false;
    }
    state.SetLabel(kernel == pomfi::Kernel::Scalar ? "scalar" : kernel == pomfi::Kernel::Avx2 ? "avx2" : "avx512");
    return true;
}

void Report(benchmark::State& state, std::size_t in, std::size_t out) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in));
    state.counters["moved"] =
        benchmark::Counter(static_cast<double>(state.iterations() * (in + out)), benchmark::Counter::kIsRate,
                           benchmark::Counter::kIs1024);
}

void BM_Memcpy(benchmark::State& state) {
    const std::string& in = Plain();
    std::string out(in.size(), '\0');
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    state.counters["moved"] = benchmark::Counter(static_cast<double>(state.iterations() * 2 * in.size()),
                                                 benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
}

void BM_TranslateToPomfi(benchmark::State& state) {
    if (!Select(state)) return;
    const std::string& in = Plain();
    std::size_t outSize = 0;
    for (auto _ : state) {
        std::string out = pomfi::TranslateToPomfi(in);
        outSize = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, in.size(), outSize);
}

void BM_TranslateToEnglish(benchmark::State& state) {
    if (!Select(state)) return;
    const std::string& in = PomfiText();
    std::size_t outSize = 0;
    for (auto _ : state) {
        std::string out = pomfi::TranslateToEnglish(in);
        outSize = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, in.size(), outSize);
}

// Streaming into a reused buffer, as the command-line filter does.
template <class Coder>
void Streamed(benchmark::State& state, const std::string& in) {
    if (!Select(state)) return;
    std::string out;
    std::size_t outSize = 0;
    for (auto _ : state) {
        Coder coder;
        outSize = 0;
        for (std::size_t i = 0; i < in.size(); i += 1 << 20) {
            out.clear();
            pomfi::StringSink sink(out);
            coder.Feed(std::string_view(in).substr(i, 1 << 20), sink);
            outSize += out.size();
        }
        out.clear();
        pomfi::StringSink sink(out);
        coder.Finish(sink);
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, in.size(), outSize);
}

void BM_StreamToPomfi(benchmark::State& state) { Streamed<pomfi::PomfiEncoder>(state, Plain()); }
void BM_StreamToEnglish(benchmark::State& state) { Streamed<pomfi::EnglishDecoder>(state, PomfiText()); }

void Kernels(benchmark::internal::Benchmark* b) {
    for (auto k : {pomfi::Kernel::Scalar, pomfi::Kernel::Avx2, pomfi::Kernel::Avx512}) b->Arg(static_cast<int>(k));
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TranslateToPomfi)->Apply(Kernels);
BENCHMARK(BM_TranslateToEnglish)->Apply(Kernels);
BENCHMARK(BM_StreamToPomfi)->Apply(Kernels);
BENCHMARK(BM_StreamToEnglish)->Apply(Kernels);

}  // namespace

BENCHMARK_MAIN();

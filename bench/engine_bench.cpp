// Throughput of both directions on 64 MiB of prose, beside memcpy of the same
// bytes. Bytes processed count input; "moved" counts input plus output, the
// figure to hold against memcpy's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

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

// What a one-shot call pays before any translation: a fresh string the size
// of its output, every page touched once (first-touch page faults and the
// kernel zeroing them). Bytes processed count the input of that direction, so
// the rate is the ceiling for the one-shot rows.
void FreshOutput(benchmark::State& state, std::size_t in, std::size_t out) {
    for (auto _ : state) {
        std::string s(out, 'm');
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in));
}

void BM_FreshOutputToPomfi(benchmark::State& state) {
    static const std::size_t out = pomfi::TranslateToPomfi(Plain()).size();
    FreshOutput(state, Plain().size(), out);
}

void BM_FreshOutputToEnglish(benchmark::State& state) {
    static const std::size_t out = pomfi::TranslateToEnglish(PomfiText()).size();
    FreshOutput(state, PomfiText().size(), out);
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

// A sink over a buffer that is allocated once and never cleared, as the
// command-line filter's is (a std::string would zero what it reserves).
class BufferSink final : public pomfi::Sink {
public:
    char* Reserve(std::size_t n) override {
        if (len_ + n > cap_) {
            cap_ = std::max(2 * cap_, len_ + n);
            auto grown = std::make_unique_for_overwrite<char[]>(cap_);
            std::memcpy(grown.get(), buf_.get(), len_);
            buf_ = std::move(grown);
        }
        return buf_.get() + len_;
    }
    void Commit(std::size_t k) override { len_ += k; }
    std::size_t Drain() { return std::exchange(len_, 0); }
    const char* Data() const { return buf_.get(); }

private:
    std::unique_ptr<char[]> buf_;
    std::size_t len_ = 0, cap_ = 0;
};

// Streaming in pieces of 1 MiB into a reused buffer, as the command-line filter does.
template <class Coder>
void Streamed(benchmark::State& state, const std::string& in) {
    if (!Select(state)) return;
    BufferSink sink;
    std::size_t outSize = 0;
    for (auto _ : state) {
        Coder coder;
        outSize = 0;
        for (std::size_t i = 0; i < in.size(); i += 1 << 20) {
            coder.Feed(std::string_view(in).substr(i, 1 << 20), sink);
            outSize += sink.Drain();
        }
        coder.Finish(sink);
        outSize += sink.Drain();
        benchmark::DoNotOptimize(sink.Data());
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
BENCHMARK(BM_FreshOutputToPomfi)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FreshOutputToEnglish)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TranslateToPomfi)->Apply(Kernels);
BENCHMARK(BM_TranslateToEnglish)->Apply(Kernels);
BENCHMARK(BM_StreamToPomfi)->Apply(Kernels);
BENCHMARK(BM_StreamToEnglish)->Apply(Kernels);

}  // namespace

BENCHMARK_MAIN();

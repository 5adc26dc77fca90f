// Throughput of both directions, beside memcpy of the same bytes: one-shot
// and streamed, on every corpus of corpus.h (clean prose, text with
// characters that have no code, accented, CJK and source code) and with
// every kernel. To Pomfi reads 64 MiB of the corpus; to English reads the
// corpus's own translation (of 32 MiB). Bytes processed count input;
// "moved" counts input plus output, the figure to hold against memcpy's.
// Find rows time the finder of untranslatable text on the same inputs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "corpus.h"
#include "pomfi.h"

namespace {

using pomfi::bench::Corpus;

constexpr std::size_t kSize = 64 << 20;

// The texts of one corpus, made on first use.
struct Texts {
    std::string plain;  // kSize bytes of the corpus
    std::string pomfi;  // the translation of its first half
};

const Texts& TextsOf(const Corpus& corpus) {
    static std::map<std::string_view, Texts> made;
    auto [it, fresh] = made.try_emplace(corpus.name);
    if (fresh) {
        it->second.plain = corpus.make(kSize, pomfi::bench::Eol::CrLf);
        it->second.pomfi = pomfi::TranslateToPomfi(std::string_view(it->second.plain).substr(0, kSize / 2));
    }
    return it->second;
}

const Corpus& Prose() { return pomfi::bench::Corpora()[0]; }

constexpr pomfi::Kernel kKernels[] = {pomfi::Kernel::Scalar, pomfi::Kernel::Avx2, pomfi::Kernel::Avx512};

const char* KernelName(pomfi::Kernel k) {
    return k == pomfi::Kernel::Scalar ? "scalar" : k == pomfi::Kernel::Avx2 ? "avx2" : "avx512";
}

bool Select(benchmark::State& state, pomfi::Kernel kernel) {
    if (!pomfi::UseKernel(kernel)) {
        state.SkipWithError("kernel not available on this processor");
        return false;
    }
    return true;
}

void Report(benchmark::State& state, std::size_t in, std::size_t out) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in));
    state.counters["moved"] =
        benchmark::Counter(static_cast<double>(state.iterations() * (in + out)), benchmark::Counter::kIsRate,
                           benchmark::Counter::kIs1024);
}

void Memcpy(benchmark::State& state) {
    const std::string& in = TextsOf(Prose()).plain;
    std::string out(in.size(), '\0');
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Report(state, in.size(), in.size());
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

void FreshOutputToPomfi(benchmark::State& state) {
    const Texts& t = TextsOf(Prose());
    static const std::size_t out = pomfi::TranslateToPomfi(t.plain).size();
    FreshOutput(state, t.plain.size(), out);
}

void FreshOutputToEnglish(benchmark::State& state) {
    const Texts& t = TextsOf(Prose());
    static const std::size_t out = pomfi::TranslateToEnglish(t.pomfi).size();
    FreshOutput(state, t.pomfi.size(), out);
}

template <std::string (*Translate)(std::string_view)>
void OneShot(benchmark::State& state, const std::string& in, pomfi::Kernel kernel) {
    if (!Select(state, kernel)) return;
    std::size_t outSize = 0;
    for (auto _ : state) {
        std::string out = Translate(in);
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
void Streamed(benchmark::State& state, const std::string& in, pomfi::Kernel kernel) {
    if (!Select(state, kernel)) return;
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

// The finder of untranslatable text as the command-line filter runs it: no
// listener, pieces of 128 KiB that are in the caches (the filter hands it each
// block the coder has just read), so the first 2 MiB of the text. Bytes
// processed count its input.
void Find(benchmark::State& state, std::string_view in, bool toEnglish, pomfi::Kernel kernel) {
    in = in.substr(0, 2 << 20);
    if (!Select(state, kernel)) return;
    const auto direction = toEnglish ? pomfi::UntranslatableFinder::Direction::ToEnglish
                                     : pomfi::UntranslatableFinder::Direction::ToPomfi;
    std::uint64_t places = 0;
    for (auto _ : state) {
        pomfi::UntranslatableFinder finder(direction);
        for (std::size_t i = 0; i < in.size(); i += 128 << 10) finder.Feed(in.substr(i, 128 << 10));
        finder.Finish();
        places = finder.Count();
        benchmark::DoNotOptimize(places);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    state.counters["places"] = static_cast<double>(places);
}

void Register() {
    auto plain = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); };
    plain(benchmark::RegisterBenchmark("Memcpy", Memcpy));
    plain(benchmark::RegisterBenchmark("FreshOutput/ToPomfi", FreshOutputToPomfi));
    plain(benchmark::RegisterBenchmark("FreshOutput/ToEnglish", FreshOutputToEnglish));
    // The window's stages (no accelerators: the bare SpeakPomfi, and
    // SpeakEnglish on the padded translation), on every corpus.
    for (const Corpus& corpus : pomfi::bench::Corpora()) {
        plain(benchmark::RegisterBenchmark(("Stage/SpeakPomfi/" + std::string(corpus.name)).c_str(),
                                           [&corpus](benchmark::State& state) {
                                               const std::string& in = TextsOf(corpus).plain;
                                               std::size_t outSize = 0;
                                               for (auto _ : state) {
                                                   std::string text = in;
                                                   outSize = pomfi::SpeakPomfi(text).size();
                                               }
                                               Report(state, in.size(), outSize);
                                           }));
        plain(benchmark::RegisterBenchmark(("Stage/SpeakEnglish/" + std::string(corpus.name)).c_str(),
                                           [&corpus](benchmark::State& state) {
                                               static std::map<std::string_view, std::string> padded;
                                               auto [it, fresh] = padded.try_emplace(corpus.name);
                                               if (fresh) it->second = pomfi::Pad(TextsOf(corpus).pomfi);
                                               std::size_t outSize = 0;
                                               for (auto _ : state) {
                                                   std::string text = it->second;
                                                   outSize = pomfi::SpeakEnglish(text).size();
                                               }
                                               Report(state, it->second.size(), outSize);
                                           }));
    }
    // Names: Kind/Direction/corpus/kernel, so that a filter picks any slice.
    for (const char* kind : {"Stream", "OneShot"}) {
        for (const bool toPomfi : {true, false}) {
            for (const Corpus& corpus : pomfi::bench::Corpora()) {
                for (const pomfi::Kernel kernel : kKernels) {
                    const std::string name = std::string(kind) + (toPomfi ? "/ToPomfi/" : "/ToEnglish/") +
                                             std::string(corpus.name) + "/" + KernelName(kernel);
                    const bool stream = kind[0] == 'S';
                    plain(benchmark::RegisterBenchmark(
                        name.c_str(), [&corpus, kernel, stream, toPomfi](benchmark::State& state) {
                            const Texts& t = TextsOf(corpus);
                            if (toPomfi) {
                                if (stream) Streamed<pomfi::PomfiEncoder>(state, t.plain, kernel);
                                else OneShot<pomfi::TranslateToPomfi>(state, t.plain, kernel);
                            } else {
                                if (stream) Streamed<pomfi::EnglishDecoder>(state, t.pomfi, kernel);
                                else OneShot<pomfi::TranslateToEnglish>(state, t.pomfi, kernel);
                            }
                        }));
                }
            }
        }
    }
    for (const bool toPomfi : {true, false}) {
        for (const Corpus& corpus : pomfi::bench::Corpora()) {
            for (const pomfi::Kernel kernel : kKernels) {
                const std::string name = std::string("Find") + (toPomfi ? "/ToPomfi/" : "/ToEnglish/") +
                                         std::string(corpus.name) + "/" + KernelName(kernel);
                plain(benchmark::RegisterBenchmark(name.c_str(), [&corpus, kernel, toPomfi](benchmark::State& state) {
                    const Texts& t = TextsOf(corpus);
                    Find(state, toPomfi ? t.plain : t.pomfi, !toPomfi, kernel);
                }));
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    pomfi::UseKernel(pomfi::Kernel::Auto);
    return 0;
}

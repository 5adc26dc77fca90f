// "Speak Pomfi" on prose and "Speak English" on the Pomfi text of the same
// prose, each beside its floor: the time the output box alone takes to show
// the same result. Runs on Qt's offscreen platform unless QT_QPA_PLATFORM
// says otherwise.
//
//   ui_bench                                  1 MB
//   ui_bench --benchmark_filter=100MB         100 MB, once each
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "boxtext.h"
#include "form1.h"
#include "pomfi.h"
#include "prose.h"

namespace {

using pomfi::ui::BoxText;

constexpr std::size_t kMB = 1024 * 1024;

Form1* g_form = nullptr;

QPlainTextEdit* Box(const char* name) { return g_form->findChild<QPlainTextEdit*>(QLatin1String(name)); }
QPushButton* Button(const char* name) { return g_form->findChild<QPushButton*>(QLatin1String(name)); }

// The input texts, made once per size: `bytes` of prose for Speak Pomfi, and
// for Speak English the Pomfi text of that prose, which it turns back into it.
const std::string& Input(bool pomfiText, std::size_t bytes) {
    static std::map<std::pair<bool, std::size_t>, std::string> made;
    std::string& text = made[{pomfiText, bytes}];
    if (text.empty()) {
        text = pomfi::bench::Prose(bytes);
        if (pomfiText) text = pomfi::TranslateToPomfi(text);
    }
    return text;
}

void LoadInput(bool pomfiText, std::size_t bytes) {
    Box("Text1")->setPlainText(BoxText(Input(pomfiText, bytes)));
    Box("Text2")->clear();
}

// One translation command beside its floor: the output box showing the same
// result, already made as a QString. The two run in turns, so that both meet
// the same machine (a shared one drifts between runs). The button is clicked
// while the output box holds the previous result, as it does when the user
// clicks again. The benchmark's time is the command's; `floor_ms` is the
// floor's median and `ratio` the command's median over it.
void CommandBesideFloor(benchmark::State& state, const char* button, bool pomfiText, std::size_t bytes) {
    using Clock = std::chrono::steady_clock;
    LoadInput(pomfiText, bytes);
    Button(button)->click();
    QPlainTextEdit* output = Box("Text2");
    QString result;
    std::vector<double> command, floor;
    for (auto _ : state) {
        const auto start = Clock::now();
        Button(button)->click();
        const auto clicked = Clock::now();
        // Made once, after the first click: a single click (the 100 MB run)
        // does not run beside a second copy of its result, and later ones
        // do not pay for making it again.
        if (result.isNull()) result = output->document()->toPlainText();
        const auto made = Clock::now();
        output->setPlainText(result);
        const auto shown = Clock::now();
        command.push_back(std::chrono::duration<double>(clicked - start).count());
        floor.push_back(std::chrono::duration<double>(shown - made).count());
        state.SetIterationTime(command.back());
    }
    const auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["floor_ms"] = 1e3 * median(floor);
    state.counters["ratio"] = median(command) / median(floor);
    state.counters["output_chars"] = static_cast<double>(output->document()->characterCount());
}

void Register(const char* label, std::size_t bytes, int iterations) {
    const auto add = [&](const char* name, const char* button, bool pomfiText) {
        auto* b = benchmark::RegisterBenchmark((std::string(name) + "/" + label).c_str(), CommandBesideFloor, button,
                                               pomfiText, bytes);
        b->Unit(benchmark::kMillisecond)->UseManualTime();
        if (iterations > 0) b->Iterations(iterations);
    };
    add("SpeakPomfi", "Command1", false);
    add("SpeakEnglish", "Command2", true);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto form = std::make_unique<Form1>();
    form->show();
    g_form = form.get();

    Register("1MB", kMB, 0);
    Register("100MB", 100 * kMB, 1);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

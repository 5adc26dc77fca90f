// "Speak Pomfi" on prose and "Speak English" on the Pomfi text of the same
// prose, each beside its floor: the time the output box alone takes to show
// the same result. Runs on Qt's
// offscreen platform unless QT_QPA_PLATFORM says otherwise.
//
//   ui_bench                                  1 MB
//   ui_bench --benchmark_filter=100MB         100 MB, once each
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <map>
#include <memory>
#include <string>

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

// One translation command: click the button while the output box holds the
// previous result, as it does when the user clicks again.
void Command(benchmark::State& state, const char* button, bool pomfiText, std::size_t bytes) {
    LoadInput(pomfiText, bytes);
    Button(button)->click();
    for (auto _ : state) Button(button)->click();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["output_chars"] = static_cast<double>(Box("Text2")->document()->characterCount());
}

// The floor: the output box shows the same result, already made as a QString.
void Floor(benchmark::State& state, const char* button, bool pomfiText, std::size_t bytes) {
    LoadInput(pomfiText, bytes);
    Button(button)->click();
    const QString result = Box("Text2")->document()->toPlainText();
    QPlainTextEdit* output = Box("Text2");
    for (auto _ : state) output->setPlainText(result);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["output_chars"] = static_cast<double>(output->document()->characterCount());
}

void Register(const char* label, std::size_t bytes, int iterations) {
    const auto add = [&](std::string name, auto fn, const char* button, bool pomfiText) {
        auto* b = benchmark::RegisterBenchmark((name + "/" + label).c_str(), fn, button, pomfiText, bytes);
        b->Unit(benchmark::kMillisecond);
        if (iterations > 0) b->Iterations(iterations);
    };
    add("SpeakPomfi", Command, "Command1", false);
    add("SpeakPomfi_Text2Floor", Floor, "Command1", false);
    add("SpeakEnglish", Command, "Command2", true);
    add("SpeakEnglish_Text2Floor", Floor, "Command2", true);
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

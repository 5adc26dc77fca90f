// "Speak Pomfi" on prose and "Speak English" on the Pomfi text of the same
// prose, each beside its floor: the time the output box alone takes to show
// the same result. Runs on Qt's offscreen platform unless QT_QPA_PLATFORM
// says otherwise.
//
// Marks/...: the same commands on text with many characters they cannot
// translate (accented and CJK words in the prose; "#" and stray letters in
// the Pomfi text), beside the marking alone: `marks_ms` is its median and
// `marks_share` its share of the command without it; `count_ms` is the count
// of the whole text that follows the command between events, and
// `scroll_ms` the time to mark the middle of the text when it scrolls into
// view.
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

#include <QCoreApplication>
#include <QScrollBar>

#include "boxtext.h"
#include "form1.h"
#include "marks.h"
#include "pomfi.h"
#include "prose.h"

namespace {

using pomfi::ui::BoxText;

constexpr std::size_t kMB = 1024 * 1024;

Form1* g_form = nullptr;

double Median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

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
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["floor_ms"] = 1e3 * Median(floor);
    state.counters["ratio"] = Median(command) / Median(floor);
    state.counters["output_chars"] = static_cast<double>(output->document()->characterCount());
}

// Prose with a character without a code in every few words, or its Pomfi
// text with a "#" or a stray letter every few codes.
const std::string& MarkedInput(bool pomfiText, std::size_t bytes) {
    static std::map<std::pair<bool, std::size_t>, std::string> made;
    std::string& text = made[{pomfiText, bytes}];
    if (!text.empty()) return text;
    const std::string prose = pomfi::bench::Prose(bytes);
    if (!pomfiText) {
        int word = 0;
        for (const char c : prose) {
            if (c == ' ' && ++word % 9 == 0) text += word % 2 ? "\xC3\xA9" : "\xE4\xB8\xAD\xE6\x96\x87";
            text += c;
        }
        return text;
    }
    const std::string pomfi = pomfi::TranslateToPomfi(prose);
    for (std::size_t i = 0; i < pomfi.size(); ++i) {
        if (i % 97 == 0) text += i % 2 ? '#' : 'm';
        text += pomfi[i];
    }
    return text;
}

void MarksBesideCommand(benchmark::State& state, const char* button, bool pomfiText, std::size_t bytes) {
    using Clock = std::chrono::steady_clock;
    using Direction = pomfi::ui::UntranslatableMarks::Direction;
    QPlainTextEdit* input = Box("Text1");
    input->setPlainText(BoxText(MarkedInput(pomfiText, bytes)));
    Box("Text2")->clear();
    auto* marks = g_form->findChild<pomfi::ui::UntranslatableMarks*>(QStringLiteral("marks"));
    const Direction direction = pomfiText ? Direction::ToEnglish : Direction::ToPomfi;
    std::vector<double> command, marking, counting, scrolling;
    bool counted = false;
    QObject::connect(marks, &pomfi::ui::UntranslatableMarks::summarised, [&] { counted = true; });
    const auto count = [&] {
        counted = false;
        while (!counted) QCoreApplication::processEvents();
    };
    for (auto _ : state) {
        const auto start = Clock::now();
        Button(button)->click();
        const auto clicked = Clock::now();
        count();
        const auto again = Clock::now();
        marks->Show(direction);
        const auto marked = Clock::now();
        count();
        counting.push_back(std::chrono::duration<double>(Clock::now() - marked).count());
        const auto scroll = Clock::now();
        QScrollBar* bar = input->verticalScrollBar();
        bar->setValue(bar->value() == bar->maximum() / 2 ? 0 : bar->maximum() / 2);
        const auto scrolled = Clock::now();
        command.push_back(std::chrono::duration<double>(clicked - start).count());
        marking.push_back(std::chrono::duration<double>(marked - again).count());
        scrolling.push_back(std::chrono::duration<double>(scrolled - scroll).count());
        state.SetIterationTime(command.back());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["marks"] = static_cast<double>(marks->count());
    state.counters["marks_ms"] = 1e3 * Median(marking);
    state.counters["marks_share"] = Median(marking) / (Median(command) - Median(marking));
    state.counters["count_ms"] = 1e3 * Median(counting);
    state.counters["scroll_ms"] = 1e3 * Median(scrolling);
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
    const auto marks = [&](const char* name, const char* button, bool pomfiText) {
        auto* b = benchmark::RegisterBenchmark((std::string("Marks/") + name + "/" + label).c_str(), MarksBesideCommand,
                                               button, pomfiText, bytes);
        b->Unit(benchmark::kMillisecond)->UseManualTime();
        if (iterations > 0) b->Iterations(iterations);
    };
    marks("SpeakPomfi", "Command1", false);
    marks("SpeakEnglish", "Command2", true);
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

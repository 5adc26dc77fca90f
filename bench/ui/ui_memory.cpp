// The window's resident memory on a large text: before, at the peak of and
// after each command, in bytes per input character, beside the floor: two
// plain QPlainTextEdits holding the same input and "Speak Pomfi" result. Each
// side runs in a process of its own, so that neither inherits the other's
// heap. Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
//
//   ui_memory [MB] [prose|mixed]     100 MB of prose unless told
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "boxtext.h"
#include "form1.h"
#include "pomfi.h"
#include "prose.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// A field of /proc/self/status, in bytes.
double Status(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0 && line[n] == ':') return 1024.0 * std::atof(line.c_str() + n + 1);
    return 0;
}

// Starts a new peak: VmHWM becomes VmRSS.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void Trim() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// Prose, or prose with words the way users mix them in: accented and CJK
// words, characters without a code and a line of source code now and then.
std::string InputText(std::size_t bytes, bool mixed) {
    std::string prose = pomfi::bench::Prose(bytes);
    if (!mixed) return prose;
    static const char* const kMix[] = {"na\xC3\xAFve ", "stra\xC3\x9F" "e ", "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\xAE ",
                                       "<b>[x]</b> ", "if (a % 2) { return `b`; }\r\n", "\xF0\x9F\x98\x80 "};
    std::string out;
    out.reserve(bytes + 64);
    std::size_t k = 0;
    for (std::size_t i = 0; i < prose.size() && out.size() < bytes; i += 40) {
        out.append(prose, i, 40);
        out += kMix[k++ % std::size(kMix)];
    }
    out.resize(std::min(out.size(), bytes));
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
    if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
    return out;
}

// What each run hands back to the parent process.
struct Shared {
    double floor = 0;      // the floor, bytes per input character
    double speakPeak = 0;  // the peak of the first Speak Pomfi after Paste
};
Shared* g_shared = nullptr;

struct Run {
    qsizetype chars = 0;  // of the input
    double start = 0;     // resident bytes before the first command
    double Per(double bytes) const { return (bytes - start) / static_cast<double>(chars); }
};

// The two plain boxes holding the input and the "Speak Pomfi" result.
void Floor(const std::string& text) {
    Run run;
    QPlainTextEdit input, output;
    {
        const QString raw = pomfi::ui::BoxText(text);
        run.chars = raw.size();
        QGuiApplication::clipboard()->setText(raw);  // as for the window
    }
    Trim();
    run.start = Status("VmRSS");
    {
        const QString raw = QGuiApplication::clipboard()->text();
        input.setPlainText(raw);
        const QString result = pomfi::ui::PomfiBoxText(input.document()->toRawText());
        output.setPlainText(result);
        std::printf("floor: input %lld chars, result %lld chars\n", static_cast<long long>(raw.size()),
                    static_cast<long long>(result.size()));
    }
    Trim();
    g_shared->floor = run.Per(Status("VmRSS"));
    std::printf("%-34s %8.2f\n", "floor (two plain boxes)", g_shared->floor);
}

void Window(const std::string& text) {
    auto form = std::make_unique<Form1>();
    form->show();
    const auto click = [&](const char* name) {
        form->findChild<QPushButton*>(QLatin1String(name))->click();
    };
    Run run;
    {
        const QString raw = pomfi::ui::BoxText(text);
        run.chars = raw.size();
        QGuiApplication::clipboard()->setText(raw);  // the clipboard keeps it: another program's text
    }
    form->findChild<QPlainTextEdit*>(QStringLiteral("Text1"))->clear();
    Trim();
    QCoreApplication::processEvents();
    run.start = Status("VmRSS");
    std::printf("%-34s %8s %8s %8s   (bytes per input character, %lld characters)\n", "command", "before", "peak",
                "after", static_cast<long long>(run.chars));
    const struct {
        const char* button;
        const char* name;
    } steps[] = {{"Command4", "Paste"},         {"Command1", "Speak Pomfi"},       {"Command2", "Speak English"},
                 {"Command1", "Speak Pomfi again"}, {"Command5", "Clear"},             {"Command4", "Paste again"},
                 {"Command1", "Speak Pomfi"},   {"Command3", "Copy (the clipboard keeps the result)"}};
    for (const auto& step : steps) {
        const double before = Status("VmRSS");
        ResetPeak();
        click(step.button);
        const double peak = Status("VmHWM");
        if (&step == &steps[1]) g_shared->speakPeak = run.Per(peak);
        QCoreApplication::processEvents();
        std::printf("%-34s %8.2f %8.2f %8.2f\n", step.name, run.Per(before), run.Per(peak), run.Per(Status("VmRSS")));
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::size_t mb = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100;
    const bool mixed = argc > 2 && std::strcmp(argv[2], "mixed") == 0;
    g_shared = static_cast<Shared*>(
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (g_shared == MAP_FAILED) return 1;
    for (const bool floor : {true, false}) {
        std::fflush(stdout);
        const pid_t child = fork();  // before any Qt object exists
        if (child == 0) {
            QApplication app(argc, argv);
            const std::string text = InputText(mb * 1024 * 1024, mixed);
            floor ? Floor(text) : Window(text);
            std::fflush(stdout);
            std::_Exit(0);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "the %s run failed\n", floor ? "floor" : "window");
            return 1;
        }
    }
    std::printf("Paste then Speak Pomfi peaks at %.3f times the floor\n", g_shared->speakPeak / g_shared->floor);
    return 0;
}

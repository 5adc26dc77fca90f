// pomfi: translates a file or standard input into Pomfi text, or back into
// English, and writes the result to standard output.
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "filter.h"
#include "pomfi.h"

namespace {

constexpr const char* kUsage =
    "Usage: pomfi [OPTION]... [FILE]\n"
    "Translate FILE into Pomfi text, or with -d back into English, and write\n"
    "the result to standard output.\n"
    "\n"
    "With no FILE, or when FILE is -, read standard input.\n"
    "\n"
    "  -d, --decode   translate Pomfi text into English\n"
    "  -q, --quiet    say nothing about characters that could not be translated\n"
    "      --strict   exit with status 1 when any character could not be translated\n"
    "      --raw      pass bytes to and from the translator unchanged\n"
    "  -h, --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Every LF and every CR LF of the input is a line break, and every line break\n"
    "of the output is written as LF; a lone CR stays as it is. With --raw only\n"
    "CR LF is a line break, a lone LF is an ordinary character, and line breaks\n"
    "are written as CR LF.\n"
    "\n"
    "The input must be UTF-8. At the first byte that is not, pomfi writes the\n"
    "translation of the text before it, reports \"invalid UTF-8 at byte N\",\n"
    "where N counts the input's bytes from 0, and exits with status 1.\n"
    "\n"
    "A character without a code repeats the code before it, and in Pomfi text a\n"
    "character that is not Pomfi text, or a run of m/p/f letters whose length is\n"
    "not a multiple of three, shifts the letters after it. After the output,\n"
    "pomfi says on standard error how many there were and where the first is,\n"
    "as in \"3 characters have no code; the first is '#' (U+0023) at line 2,\n"
    "column 7\". Lines and columns count characters from 1.\n"
    "\n"
    "Exit status: 0 on success, and also when the reader of the output goes\n"
    "away; 1 on invalid input or a read or write error, and with --strict when\n"
    "anything could not be translated; 2 on a usage error.\n";

void Say(const std::string& line) {
    const std::string text = "pomfi: " + line + "\n";
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
}

int UsageError(const std::string& line) {
    Say(line);
    std::fputs("Try 'pomfi --help' for more information.\n", stderr);
    return 2;
}

// Writes `text` to standard output for --help and --version.
int PrintAndExit(const char* text) {
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        Say(std::string("write error: ") + std::strerror(errno));
        return 1;
    }
    return 0;
}

// A descriptor among 0, 1 and 2 that is closed would be taken by the next
// open(); give it /dev/null so that the input file cannot become standard
// output. Standard output gets it read-only, so that writes still fail.
// Returns whether standard input was closed, which makes reading it an error.
bool OccupyStandardDescriptors() {
    bool inputClosed = false;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            inputClosed = inputClosed || fd == STDIN_FILENO;
            const int got = ::open("/dev/null", fd == STDOUT_FILENO ? O_RDONLY : O_RDWR);
            if (got >= 0 && got != fd) {
                ::dup2(got, fd);
                ::close(got);
            }
        }
    }
    return inputClosed;
}

// Whether writing to standard output would feed the input it is read from,
// as in `pomfi f >> f`, so that the input never ends until the disk is full.
// That is so when both are the same regular file and the output appends, or
// input is left to read: the translation is mostly longer than its text, so
// even a write offset behind the read offset catches up with it.
bool InputIsOutput(int in) {
    struct stat input {}, output {};
    if (::fstat(in, &input) != 0 || ::fstat(STDOUT_FILENO, &output) != 0) return false;
    if (!S_ISREG(output.st_mode) || input.st_dev != output.st_dev || input.st_ino != output.st_ino) return false;
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    if (flags != -1 && (flags & O_APPEND) != 0) return true;
    const off_t position = ::lseek(in, 0, SEEK_CUR);
    return position >= 0 && position < input.st_size;
}

// Hidden settings for tests and benchmarks, from the environment:
//   POMFI_BLOCK_SIZE=N  read N bytes at a time and write after every block
//   POMFI_KERNEL=scalar|auto|avx2|avx512  the engine's implementation
//   POMFI_NO_CHECK=1  do not look for what could not be translated
//   POMFI_NO_MAP=1  read a file with read() instead of mapping it
std::optional<std::string> ApplyEnvironment(pomfi::cli::FilterOptions& options) {
    if (const char* size = std::getenv("POMFI_BLOCK_SIZE")) {
        const std::string_view text(size);
        std::size_t n = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (ec != std::errc() || end != text.data() + text.size() || n == 0 || n > (std::size_t{1} << 30))
            return "POMFI_BLOCK_SIZE: invalid block size '" + std::string(text) + "'";
        options.readSize = n;
        options.flushSize = n;
    }
    if (std::getenv("POMFI_NO_MAP") != nullptr) options.mapFiles = false;
    if (const char* name = std::getenv("POMFI_KERNEL")) {
        const std::string_view k(name);
        pomfi::Kernel kernel;
        if (k == "auto") kernel = pomfi::Kernel::Auto;
        else if (k == "scalar") kernel = pomfi::Kernel::Scalar;
        else if (k == "avx2") kernel = pomfi::Kernel::Avx2;
        else if (k == "avx512") kernel = pomfi::Kernel::Avx512;
        else return "POMFI_KERNEL: unknown kernel '" + std::string(k) + "'";
        if (!pomfi::UseKernel(kernel)) return "POMFI_KERNEL: this processor cannot run '" + std::string(k) + "'";
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    pomfi::cli::FilterOptions options;
    bool quiet = false, strict = false;
    std::vector<std::string> operands;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (optionsEnd || arg == "-" || arg.size() < 2 || arg[0] != '-') {
            operands.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg.starts_with("--")) {
            const std::string_view name = arg.substr(0, arg.find('='));
            const bool known = name == "--decode" || name == "--raw" || name == "--help" || name == "--version" ||
                               name == "--quiet" || name == "--strict";
            if (!known) return UsageError("unrecognized option '" + std::string(arg) + "'");
            if (name.size() != arg.size()) return UsageError("option '" + std::string(name) + "' doesn't allow an argument");
            if (name == "--help") return PrintAndExit(kUsage);
            if (name == "--version") return PrintAndExit("pomfi (Pomfi Translator) " POMFI_VERSION "\n");
            if (name == "--decode") options.direction = pomfi::cli::Direction::ToEnglish;
            if (name == "--raw") options.raw = true;
            if (name == "--quiet") quiet = true;
            if (name == "--strict") strict = true;
        } else {
            for (const char c : arg.substr(1)) {
                if (c == 'h') return PrintAndExit(kUsage);
                if (c == 'q') {
                    quiet = true;
                    continue;
                }
                if (c != 'd') return UsageError(std::string("invalid option -- '") + c + "'");
                options.direction = pomfi::cli::Direction::ToEnglish;
            }
        }
    }
    if (operands.size() > 1) return UsageError("extra operand '" + operands[1] + "'");
    if (const auto problem = ApplyEnvironment(options)) return UsageError(*problem);

    std::signal(SIGPIPE, SIG_IGN);  // a closed pipe shows up as EPIPE instead
    const bool inputClosed = OccupyStandardDescriptors();

    const std::string operand = operands.empty() ? "-" : operands[0];
    const std::string name = operand == "-" ? "standard input" : operand;  // in messages
    int in = STDIN_FILENO;
    if (operand == "-") {
        if (inputClosed) {
            Say(name + ": " + std::strerror(EBADF));
            return 1;
        }
    } else {
        in = ::open(operand.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            Say(name + ": " + std::strerror(errno));
            return 1;
        }
    }
    if (InputIsOutput(in)) {
        Say(name + ": input file is output file");
        return 1;
    }
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    options.inputName = name;

    pomfi::cli::UntranslatableSummary untranslatable;
    const bool check = std::getenv("POMFI_NO_CHECK") == nullptr;
    const pomfi::cli::FilterResult result =
        pomfi::cli::RunFilter(in, STDOUT_FILENO, options, check ? &untranslatable : nullptr);
    switch (result.outcome) {
    case pomfi::cli::Outcome::Done:
        break;
    case pomfi::cli::Outcome::PipeClosed:
        return 0;
    case pomfi::cli::Outcome::InvalidUtf8:
        Say("invalid UTF-8 at byte " + std::to_string(result.position));
        return 1;
    case pomfi::cli::Outcome::ReadError:
        Say(name + ": " + std::strerror(result.error));
        return 1;
    case pomfi::cli::Outcome::WriteError:
        Say(std::string("write error: ") + std::strerror(result.error));
        return 1;
    }
    // Some file systems report a failed write only when the file is closed.
    if (::close(STDOUT_FILENO) != 0 && errno != EINTR) {
        if (errno == EPIPE) return 0;
        Say(std::string("write error: ") + std::strerror(errno));
        return 1;
    }
    if (untranslatable.count > 0) {
        const bool decoding = options.direction == pomfi::cli::Direction::ToEnglish;
        if (!quiet) Say(pomfi::UntranslatableReport(decoding, untranslatable.count, untranslatable.runs, untranslatable.first));
        if (strict) return 1;
    }
    return 0;
}

// The pomfi filter as a process: options, line breaks, block boundaries,
// invalid input, read and write errors. The expected translations come from
// the engine's one-shot functions.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pomfi.h"

extern char** environ;

namespace {

using namespace std::string_literals;

// ------------------------------------------------------------ running pomfi

std::string TempPath(const std::string& name) {
    static const std::string dir = [] {
        std::string pattern = ::testing::TempDir() + "pomfi_cli_test.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return pattern;
    }();
    return dir + "/" + name;
}

std::string WriteFile(const std::string& name, const std::string& content) {
    const std::string path = TempPath(name);
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Result {
    int exitCode = -1;  // -1 when the process did not exit normally
    int signal = 0;
    std::string out, err;
};

enum class Stdout { Capture, DevFull, Closed };

struct Invocation {
    std::vector<std::string> args;
    std::string input;
    std::vector<std::string> env;  // extra NAME=VALUE entries
    Stdout stdoutTo = Stdout::Capture;
};

// The environment without POMFI_* settings of the caller's, plus `extra`.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "POMFI_", 6) != 0) env.emplace_back(*e);
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

std::vector<char*> CStrings(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (auto& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

Result Decode(int status) {
    Result r;
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
}

Result RunPomfi(const Invocation& call) {
    static int counter = 0;
    const std::string tag = std::to_string(++counter);
    const std::string in = WriteFile("in" + tag, call.input);
    const std::string out = TempPath("out" + tag), err = TempPath("err" + tag);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    switch (call.stdoutTo) {
    case Stdout::Capture:
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        break;
    case Stdout::DevFull:
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
        break;
    case Stdout::Closed:
        posix_spawn_file_actions_addclose(&actions, 1);
        break;
    }
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<std::string> argv{POMFI_CLI_PATH};
    argv.insert(argv.end(), call.args.begin(), call.args.end());
    std::vector<std::string> env = Environment(call.env);
    auto argvp = CStrings(argv), envp = CStrings(env);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, POMFI_CLI_PATH, &actions, nullptr, argvp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << POMFI_CLI_PATH << ": " << std::strerror(spawned);
        return {};
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Result r = Decode(status);
    if (call.stdoutTo == Stdout::Capture) r.out = ReadFile(out);
    r.err = ReadFile(err);
    ::unlink(in.c_str());
    ::unlink(out.c_str());
    ::unlink(err.c_str());
    return r;
}

Result RunPomfi(std::vector<std::string> args, std::string input = "", std::vector<std::string> env = {}) {
    return RunPomfi(Invocation{std::move(args), std::move(input), std::move(env)});
}

// ------------------------------------------------------------ what pomfi should write

// The four ways of running the filter.
struct Mode {
    const char* name;
    bool decode;
    bool raw;
    std::vector<std::string> Args() const {
        std::vector<std::string> a;
        if (decode) a.emplace_back("-d");
        if (raw) a.emplace_back("--raw");
        return a;
    }
};

const Mode kModes[] = {{"encode", false, false}, {"encode_raw", false, true}, {"decode", true, false}, {"decode_raw", true, true}};

// LF and CR LF in, CR LF to the engine; CR LF from the engine, LF out.
std::string LinesToEngine(const std::string& s) {
    std::string r;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) r += '\r';
        r += s[i];
    }
    return r;
}

std::string LinesFromEngine(const std::string& s) {
    std::string r;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) r += s[i];
    return r;
}

std::string Expected(const Mode& mode, const std::string& input) {
    const auto translate = [&](const std::string& s) {
        return mode.decode ? pomfi::TranslateToEnglish(s) : pomfi::TranslateToPomfi(s);
    };
    return mode.raw ? translate(input) : LinesFromEngine(translate(LinesToEngine(input)));
}

const std::string kTryHelp = "Try 'pomfi --help' for more information.\n";

// ------------------------------------------------------------ options

struct OptionCase {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    int exitCode;
    std::string out;  // the whole output, or its start when outIsPrefix
    std::string err;
    bool outIsPrefix = false;
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.what; }

class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, ExitCodeAndOutput) {
    const OptionCase& c = GetParam();
    const Result r = RunPomfi(c.args, c.input);
    EXPECT_EQ(r.exitCode, c.exitCode);
    if (c.outIsPrefix)
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
    else
        EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
}

const std::string kUsageStart = "Usage: pomfi [OPTION]... [FILE]\n";

INSTANTIATE_TEST_SUITE_P(
    Cli, Options,
    ::testing::Values(
        // No option: "Speak Pomfi".
        OptionCase{"none", {}, "Hi 2!\n", 0, "Mfpmff 2!\n", ""},
        // "-" is standard input.
        OptionCase{"dash", {"-"}, "Hi 2!\n", 0, "Mfpmff 2!\n", ""},
        // -d and --decode: "Speak English".
        OptionCase{"d", {"-d"}, "Mfpmff 2!\n", 0, "Hi 2!\n", ""},
        OptionCase{"decode", {"--decode"}, "Mfpmff 2!\n", 0, "Hi 2!\n", ""},
        // Options may follow the file operand.
        OptionCase{"decode_after_file", {"-", "-d"}, "Mfpmff 2!\n", 0, "Hi 2!\n", ""},
        // A repeated short option in one word.
        OptionCase{"dd", {"-dd"}, "Mfpmff 2!\n", 0, "Hi 2!\n", ""},
        // --raw: a lone LF is a character (its code is "x10"), CR LF stays CR LF.
        OptionCase{"raw", {"--raw"}, "a\nb\r\nc", 0, "mmmx10mmp\r\nmmf", ""},
        OptionCase{"decode_raw", {"-d", "--raw"}, "mmm\nmmp\r\nmmf", 0, "ax10b\r\nc", ""},
        // Help and version go to standard output, whatever follows.
        OptionCase{"help", {"--help"}, "", 0, kUsageStart, "", true},
        OptionCase{"h", {"-h"}, "", 0, kUsageStart, "", true},
        OptionCase{"help_then_bad", {"--help", "--bogus"}, "", 0, kUsageStart, "", true},
        OptionCase{"version", {"--version"}, "", 0, "pomfi (Pomfi Translator) " POMFI_VERSION "\n", ""},
        // Usage errors: one line, the hint, status 2, nothing on standard output.
        OptionCase{"unknown_long", {"--bogus"}, "x", 2, "", "pomfi: unrecognized option '--bogus'\n" + kTryHelp},
        OptionCase{"abbreviated", {"--dec"}, "x", 2, "", "pomfi: unrecognized option '--dec'\n" + kTryHelp},
        OptionCase{"unknown_short", {"-x"}, "x", 2, "", "pomfi: invalid option -- 'x'\n" + kTryHelp},
        OptionCase{"unknown_bundled", {"-dz"}, "x", 2, "", "pomfi: invalid option -- 'z'\n" + kTryHelp},
        OptionCase{"bad_before_help", {"--bogus", "--help"}, "x", 2, "", "pomfi: unrecognized option '--bogus'\n" + kTryHelp},
        OptionCase{"argument", {"--raw=yes"}, "x", 2, "", "pomfi: option '--raw' doesn't allow an argument\n" + kTryHelp},
        OptionCase{"two_files", {"a", "b"}, "x", 2, "", "pomfi: extra operand 'b'\n" + kTryHelp},
        OptionCase{"two_stdins", {"-", "-"}, "x", 2, "", "pomfi: extra operand '-'\n" + kTryHelp},
        // After "--" an operand that looks like an option is a file name.
        OptionCase{"end_of_options", {"--", "-d"}, "x", 1, "", "pomfi: -d: No such file or directory\n"}),
    [](const auto& info) { return std::string(info.param.what); });

// ------------------------------------------------------------ what could not be translated

const std::string kNoCode = "ab\nc#d#\xC3\xA9\n";
const std::string kNoCodeLine = "pomfi: 3 characters have no code; the first is '#' (U+0023) at line 2, column 2\n";
const std::string kNotPomfi = "Mfpmff mmpp\n2#!\n";
const std::string kNotPomfiLine =
    "pomfi: 1 character is not Pomfi text and 1 run of m/p/f letters does not come in threes; "
    "the first is a run of 4 letters at line 1, column 8\n";

// The line comes after the output; the output and, without --strict, the
// exit status are those of a clean text.
INSTANTIATE_TEST_SUITE_P(
    Untranslatable, Options,
    ::testing::Values(
        OptionCase{"reported", {}, kNoCode, 0, Expected(kModes[0], kNoCode), kNoCodeLine},
        OptionCase{"reported_decoding", {"-d"}, kNotPomfi, 0, Expected(kModes[2], kNotPomfi), kNotPomfiLine},
        OptionCase{"reported_raw", {"--raw"}, kNoCode, 0, Expected(kModes[1], kNoCode), kNoCodeLine},
        OptionCase{"one_not_shown", {}, "a\tb"s + '\0', 0, "mmm\tmmpmmp", "pomfi: 1 character has no code; it is U+0000 at line 1, column 4\n"},
        OptionCase{"one_not_pomfi", {"-d"}, "Mmm mmp!", 0, "A b!", ""},
        OptionCase{"plain_english_decoded", {"-d"}, "Text1", 0, "", "pomfi: 4 characters are not Pomfi text; the first is 'T' (U+0054) at line 1, column 1\n"},
        OptionCase{"q", {"-q"}, kNoCode, 0, Expected(kModes[0], kNoCode), ""},
        OptionCase{"quiet", {"--quiet"}, kNoCode, 0, Expected(kModes[0], kNoCode), ""},
        OptionCase{"dq", {"-dq"}, kNotPomfi, 0, Expected(kModes[2], kNotPomfi), ""},
        OptionCase{"strict", {"--strict"}, kNoCode, 1, Expected(kModes[0], kNoCode), kNoCodeLine},
        OptionCase{"strict_decoding", {"-d", "--strict"}, kNotPomfi, 1, Expected(kModes[2], kNotPomfi), kNotPomfiLine},
        OptionCase{"strict_quiet", {"--strict", "-q"}, kNoCode, 1, Expected(kModes[0], kNoCode), ""},
        OptionCase{"strict_clean", {"--strict"}, "Hi 2!\n", 0, "Mfpmff 2!\n", ""},
        OptionCase{"strict_clean_decoding", {"-d", "--strict"}, "Mfpmff 2!\n", 0, "Hi 2!\n", ""},
        // Invalid input is reported as such, and only that.
        OptionCase{"invalid_utf8_first", {"--strict"}, "#\xFF", 1, "", "pomfi: invalid UTF-8 at byte 1\n"},
        OptionCase{"strict_argument", {"--strict=1"}, "x", 2, "", "pomfi: option '--strict' doesn't allow an argument\n" + kTryHelp}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Cli, ReadsTheFileOperand) {
    const std::string text = "A file,\nnot standard input.\n";
    const std::string path = WriteFile("operand.txt", text);
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        auto args = mode.Args();
        args.push_back(path);
        const Result r = RunPomfi(args, "standard input");
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, Expected(mode, text));
        // Decoded, the English text is not Pomfi text (the line names the file's first letter).
        EXPECT_EQ(r.err.find("the first is 'A' (U+0041) at line 1, column 1\n") != std::string::npos, mode.decode);
    }
}

TEST(Cli, EmptyInputGivesEmptyOutput) {
    const std::string empty = WriteFile("empty.txt", "");
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        auto fromFile = mode.Args();
        fromFile.push_back(empty);
        for (const Result& r : std::vector<Result>{RunPomfi(mode.Args(), ""), RunPomfi(fromFile, "ignored")}) {
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "");
        }
    }
}

// ------------------------------------------------------------ line breaks

struct LineCase {
    const char* what;
    bool decode;
    bool raw;
    std::string input;
    std::string out;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.what; }

class LineBreaks : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineBreaks, AreConverted) {
    const LineCase& c = GetParam();
    const Mode mode{c.what, c.decode, c.raw};
    const Result r = RunPomfi(mode.Args(), c.input);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cli, LineBreaks,
    ::testing::Values(
        // LF and CR LF are both line breaks; both come out as LF.
        LineCase{"lf", false, false, "a\nb", "mmm\nmmp"},
        LineCase{"crlf", false, false, "a\r\nb", "mmm\nmmp"},
        LineCase{"blank_lines", false, false, "\n\r\n\n", "\n\n\n"},
        // A lone CR is translated as the character it is.
        LineCase{"lone_cr", false, false, "a\rb", "mmmx13mmp"},
        LineCase{"cr_then_crlf", false, false, "a\r\r\nb", "mmmx13\nmmp"},
        LineCase{"cr_at_end", false, false, "a\n\r", "mmm\nx13"},
        // Raw: only CR LF is a line break and it stays CR LF.
        LineCase{"raw_lf", false, true, "a\nb", "mmmx10mmp"},
        LineCase{"raw_crlf", false, true, "a\r\nb", "mmm\r\nmmp"},
        // Decoding: a line break in the Pomfi text, or its codes, give LF.
        LineCase{"decode_lf", true, false, "mmm\nmmp", "a\nb"},
        LineCase{"decode_crlf", true, false, "mmm\r\nmmp", "a\nb"},
        LineCase{"decode_blank_lines", true, false, "\n\r\n\n", "\n\n\n"},
        // A lone CR is read as its code "x13", which decodes to the text "x13".
        LineCase{"decode_lone_cr", true, false, "mmm\rmmp", "ax13b"},
        LineCase{"decode_raw_lf", true, true, "mmm\nmmp", "ax10b"},
        LineCase{"decode_raw_crlf", true, true, "mmm\r\nmmp", "a\r\nb"}),
    [](const auto& info) { return std::string(info.param.what); });

// ------------------------------------------------------------ block boundaries

// Text whose every cut matters somewhere: outer and inner runs of spaces,
// CR, LF and CR LF in every order (also at the very end), multibyte
// sequences, characters without a code, codes and line-break codes.
const std::string kTricky =
    "   Hello, World!  \r\n"
    "a\nb\r\nc\rd\r\r\n\n\r\n"
    "caf\xC3\xA9 costs 5\xE2\x82\xAC; \xF0\x9F\x98\x80 #&~ [x]\t(tab)\n"
    "x13x10 and x13\r\nx10 \"quoted\" 'single' a@b.c*d 0123456789?\\/:_-+=\n"
    "    \n"
    "Mfpmff 2! mPp MMM x13x10x13\nx10 ^^^ $$x\r"
    "   ";

// Pomfi text to decode, with the same hazards.
std::string TrickyPomfi() {
    return pomfi::TranslateToPomfi(kTricky) + "\nMfp\rmff x13\r\n\nx10x13x10 mP\xC3\xA9p \xE2\x82\xAC mm\r";
}

// How pomfi takes in a file: mapped into memory (blocks of at least four
// bytes, cut before a character that could run into the next block), or
// with read() (any size, a character cut short held for the next read).
struct Reading {
    const char* name;
    std::vector<std::string> env;
};

const Reading kReadings[] = {{"mapped", {}}, {"read", {"POMFI_NO_MAP=1"}}};

struct BlockCase {
    Mode mode;
    const char* kernel;
    Reading reading;
};

void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.mode.name << ", kernel " << c.kernel << ", " << c.reading.name;
}

class BlockSizes : public ::testing::TestWithParam<BlockCase> {};

// Every block size from 1 to 64 (the output is then written after every
// block too) gives the output of the whole text at once.
TEST_P(BlockSizes, GiveTheOneShotResult) {
    const BlockCase& c = GetParam();
    const std::string input = c.mode.decode ? TrickyPomfi() : kTricky;
    const std::string expected = Expected(c.mode, input);
    for (int size = 1; size <= 64; ++size) {
        SCOPED_TRACE("block size " + std::to_string(size));
        std::vector<std::string> env{"POMFI_BLOCK_SIZE=" + std::to_string(size), "POMFI_KERNEL="s + c.kernel};
        env.insert(env.end(), c.reading.env.begin(), c.reading.env.end());
        const Result r = RunPomfi(c.mode.Args(), input, env);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_EQ(r.out, expected);
    }
}

std::vector<BlockCase> AllBlockCases() {
    std::vector<BlockCase> cases;
    for (const Mode& mode : kModes)
        for (const char* kernel : {"scalar", "auto"})
            for (const Reading& reading : kReadings) cases.push_back({mode, kernel, reading});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cli, BlockSizes, ::testing::ValuesIn(AllBlockCases()), [](const auto& info) {
    return std::string(info.param.mode.name) + "_" + info.param.kernel + "_" + info.param.reading.name;
});

// Larger than the default read and write blocks, with lines of many lengths.
TEST(Cli, LargeInputGivesTheOneShotResult) {
    std::string text;
    for (int i = 0; text.size() < 3 * 1024 * 1024; ++i) {
        text += std::string(static_cast<std::size_t>(i % 7), ' ') + "Line " + std::to_string(i) + ": caf\xC3\xA9";
        text += std::string(static_cast<std::size_t>(i % 90), "abc XYZ.\r"[i % 9]);
        text += (i % 3 == 0) ? "\r\n" : "\n";
    }
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        const std::string input = mode.decode ? pomfi::TranslateToPomfi(text) : text;
        const Result r = RunPomfi(mode.Args(), input);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out == Expected(mode, input)) << "output differs";
    }
}

// ------------------------------------------------------------ invalid UTF-8

struct Utf8Case {
    const char* what;
    std::string input;
    std::size_t position;  // 0-based offset of the first bad byte in the input
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.what; }

class InvalidUtf8 : public ::testing::TestWithParam<Utf8Case> {};

// The error names the input offset; the output is the translation of the
// input before it, in every mode, whatever the block size and however the
// file is read.
TEST_P(InvalidUtf8, IsReportedAfterTheValidPrefix) {
    const Utf8Case& c = GetParam();
    for (const Mode& mode : kModes) {
        for (const Reading& reading : kReadings) {
            for (const char* size : {"1", "2", "3", "4", "5", "6", "131072"}) {
                SCOPED_TRACE(std::string(mode.name) + ", " + reading.name + ", block size " + size);
                std::vector<std::string> env{"POMFI_BLOCK_SIZE="s + size};
                env.insert(env.end(), reading.env.begin(), reading.env.end());
                const Result r = RunPomfi(mode.Args(), c.input, env);
                EXPECT_EQ(r.exitCode, 1);
                EXPECT_EQ(r.err, "pomfi: invalid UTF-8 at byte " + std::to_string(c.position) + "\n");
                EXPECT_EQ(r.out, Expected(mode, c.input.substr(0, c.position)));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, InvalidUtf8,
    ::testing::Values(
        Utf8Case{"first_byte", "\xFF", 0},
        Utf8Case{"after_text", "ab \xFF" "cd", 3},
        // Offsets count input bytes, not the CR put before an LF.
        Utf8Case{"after_lines", "a\nb\n\n\x80", 5},
        Utf8Case{"lone_continuation", "\xC3\xA9\x80", 2},
        Utf8Case{"overlong", "x\xC0\x80", 1},
        Utf8Case{"surrogate", "xy\xED\xA0\x80z", 2},
        Utf8Case{"above_max", "\xF4\x90\x80\x80", 0},
        // A sequence broken off by an ASCII byte, and one cut short by the end.
        Utf8Case{"broken_off", "\xC3\xA9\xE2\x82x", 2},
        Utf8Case{"cut_at_end", "ok \xE2\x82\xAC \xF0\x9F\x98", 7},
        // Sequences cut short by the start of the next one, whichever read ends where.
        Utf8Case{"broken_off_by_a_start", "ab\xE4\xC3\xF0\x9F\x98\x80", 2},
        // Spaces before the bad byte stay trailing, across reads too.
        Utf8Case{"after_spaces_past_a_read", std::string("a").append(140'000, ' ').append("\xFF"), 140'001},
        // Valid multibyte text up to the bad byte.
        Utf8Case{"after_multibyte", "\xE2\x82\xAC\xF0\x9F\x98\x80\xC3\xA9\xFE", 9}),
    [](const auto& info) { return std::string(info.param.what); });

// ------------------------------------------------------------ read and write errors

TEST(Cli, UnreadableFileIsReported) {
    const std::string missing = TempPath("no such file");
    const std::string directory = TempPath("a directory");
    ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
    struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{missing}, "pomfi: " + missing + ": No such file or directory\n"},
        {{"-d", directory}, "pomfi: " + directory + ": Is a directory\n"},
    };
    for (const auto& c : cases) {
        const Result r = RunPomfi(c.args, "standard input");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    ::rmdir(directory.c_str());
}

// Runs pomfi with `args` and standard input and output set up by `redirect`;
// standard error is captured.
Result RunRedirected(const std::vector<std::string>& args,
                     const std::function<void(posix_spawn_file_actions_t*)>& redirect) {
    const std::string err = TempPath("redirected err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    redirect(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> argv{POMFI_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = Environment({});
    auto argvp = CStrings(argv), envp = CStrings(env);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, POMFI_CLI_PATH, &actions, nullptr, argvp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << POMFI_CLI_PATH << ": " << std::strerror(spawned);
        return {};
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Result r = Decode(status);
    r.err = ReadFile(err);
    ::unlink(err.c_str());
    return r;
}

TEST(Cli, UnreadableStandardInputIsReported) {
    // Standard input that is a directory: open succeeds, read fails.
    const std::string directory = TempPath("stdin directory");
    ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
    const Result r = RunRedirected({}, [&](posix_spawn_file_actions_t* a) {
        posix_spawn_file_actions_addopen(a, 0, directory.c_str(), O_RDONLY, 0);
    });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "pomfi: standard input: Is a directory\n");
    ::rmdir(directory.c_str());
}

// `pomfi <&-` fails as `cat <&-` does instead of reading nothing; a file
// operand needs no standard input.
TEST(Cli, ClosedStandardInputIsAnError) {
    const std::string out = TempPath("closed stdin out");
    const std::string file = WriteFile("closed stdin operand", "Hi 2!\n");
    struct {
        std::vector<std::string> args;
        int exitCode;
        std::string out, err;
    } cases[] = {
        {{}, 1, "", "pomfi: standard input: Bad file descriptor\n"},
        {{"-d", "-"}, 1, "", "pomfi: standard input: Bad file descriptor\n"},
        {{file}, 0, "Mfpmff 2!\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "no operand" : c.args.back());
        const Result r = RunRedirected(c.args, [&](posix_spawn_file_actions_t* a) {
            posix_spawn_file_actions_addclose(a, 0);
            posix_spawn_file_actions_addopen(a, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        });
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(ReadFile(out), c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

// A file that is both input and output is refused, as `cat f >> f` is, when
// pomfi would read back what it writes: the output appends, or input is left
// to read where the output writes. `pomfi f > f` has emptied the file first
// and reads nothing.
TEST(Cli, InputFileIsOutputFile) {
    const std::string text = "Hi 2!\n";
    const std::string other = WriteFile("same other", text);
    struct {
        const char* what;
        std::vector<std::string> args;  // "F" stands for the file
        bool inputIsStdin;
        int outputFlags;
        std::string err;  // empty: translated without complaint
        std::string file;  // the file's content afterwards
    } cases[] = {
        {"append", {"F"}, false, O_APPEND, "pomfi: F: input file is output file\n", text},
        {"append_decode", {"-d", "F"}, false, O_APPEND, "pomfi: F: input file is output file\n", text},
        {"append_stdin", {}, true, O_APPEND, "pomfi: standard input: input file is output file\n", text},
        {"read_write", {"F"}, false, 0, "pomfi: F: input file is output file\n", text},
        {"truncate", {"F"}, false, O_TRUNC, "", ""},
        {"append_other", {other}, false, O_APPEND, "", text + "Mfpmff 2!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = WriteFile("same", text);
        std::vector<std::string> args = c.args;
        std::string err = c.err;
        for (std::string& a : args)
            if (a == "F") a = file;
        if (const auto at = err.find(": F:"); at != std::string::npos) err.replace(at + 2, 1, file);
        const Result r = RunRedirected(args, [&](posix_spawn_file_actions_t* a) {
            if (c.inputIsStdin) posix_spawn_file_actions_addopen(a, 0, file.c_str(), O_RDONLY, 0);
            posix_spawn_file_actions_addopen(a, 1, file.c_str(), O_RDWR | c.outputFlags, 0600);
        });
        EXPECT_EQ(r.exitCode, err.empty() ? 0 : 1);
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(ReadFile(file), c.file);
        ::unlink(file.c_str());
    }
}

TEST(Cli, WriteErrorsAreReported) {
    const std::string big(3 * 1024 * 1024, 'a');
    struct {
        const char* what;
        Invocation call;
        std::string err;
    } cases[] = {
        // All output fits the buffer and is written at the end.
        {"full_small", {{}, "Hi\n", {}, Stdout::DevFull}, "pomfi: write error: No space left on device\n"},
        // The first of many writes fails.
        {"full_big", {{}, big, {}, Stdout::DevFull}, "pomfi: write error: No space left on device\n"},
        {"full_help", {{"--help"}, "", {}, Stdout::DevFull}, "pomfi: write error: No space left on device\n"},
        // Standard output closed: writes fail rather than go anywhere.
        {"closed", {{}, "Hi\n", {}, Stdout::Closed}, "pomfi: write error: Bad file descriptor\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = RunPomfi(c.call);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.err);
    }
}

// `pomfi big | head`: the reader goes away; pomfi ends quietly with status 0.
TEST(Cli, ClosedPipeEndsQuietly) {
    const std::string in = WriteFile("pipe input", std::string(4 * 1024 * 1024, 'x'));
    const std::string err = TempPath("pipe err");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> argv{POMFI_CLI_PATH};
    std::vector<std::string> env = Environment({});
    auto argvp = CStrings(argv), envp = CStrings(env);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, POMFI_CLI_PATH, &actions, nullptr, argvp.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char head[10];
    std::size_t got = 0;
    while (got < sizeof head) {
        const ssize_t k = ::read(fds[0], head + got, sizeof head - got);
        if (k <= 0) break;
        got += static_cast<std::size_t>(k);
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(std::string(head, got), "fpffpffpff");
    const Result r = Decode(status);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFile(err), "");
}

// pomfi reading a file that another process changes meanwhile: the full pipe
// holds pomfi back near the start of its input while `change` runs.
struct ChangedWhileRead {
    Result result;
    std::string out;
};

ChangedWhileRead RunWhileChanging(const std::string& file, const std::function<void()>& change) {
    const std::string err = TempPath("changed err");
    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> argv{POMFI_CLI_PATH, file};
    std::vector<std::string> env = Environment({});
    auto argvp = CStrings(argv), envp = CStrings(env);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, POMFI_CLI_PATH, &actions, nullptr, argvp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    ChangedWhileRead r;
    if (spawned != 0) {
        ::close(fds[0]);
        return r;
    }
    char buffer[65536];
    ssize_t k = ::read(fds[0], buffer, 1);  // pomfi has opened the file and is writing
    if (k == 1) r.out.append(buffer, 1);
    change();
    while ((k = ::read(fds[0], buffer, sizeof buffer)) > 0) r.out.append(buffer, static_cast<std::size_t>(k));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.result = Decode(status);
    r.result.err = ReadFile(err);
    return r;
}

// A file cut short while pomfi reads it in place: the part that was mapped is
// gone, and pomfi says so instead of dying of SIGBUS.
TEST(Cli, FileShrinkingWhileReadIsReported) {
    const std::string in = WriteFile("shrinking input", std::string(8 * 1024 * 1024, 'a'));
    const ChangedWhileRead r = RunWhileChanging(in, [&] { ASSERT_EQ(::truncate(in.c_str(), 0), 0); });
    EXPECT_EQ(r.result.signal, 0);
    EXPECT_EQ(r.result.exitCode, 1);
    EXPECT_EQ(r.result.err, "pomfi: " + in + ": file shrank while being read\n");
    ::unlink(in.c_str());
}

// Text added to a file while pomfi reads it is translated too, as read()
// would find it past what was mapped.
TEST(Cli, FileGrowingWhileReadIsReadToItsEnd) {
    const std::string text(1024 * 1024, 'a');
    const std::string in = WriteFile("growing input", text);
    const ChangedWhileRead r = RunWhileChanging(in, [&] { std::ofstream(in, std::ios::app) << "Hi!\n"; });
    EXPECT_EQ(r.result.exitCode, 0) << r.result.err;
    EXPECT_TRUE(r.out == Expected(kModes[0], text + "Hi!\n")) << "output differs";
    ::unlink(in.c_str());
}

}  // namespace

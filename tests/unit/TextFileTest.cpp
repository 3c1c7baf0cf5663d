#include "records/AtomicFile.h"
#include "records/RecoveryStore.h"
#include "records/TextFile.h"
#include "text/Utf8.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "unit/ChildProcess.h"
#include "unit/StorageTestFolder.h"

namespace kelvarin {
namespace {

using storage_test::FileBytes;
using storage_test::FolderNames;
using storage_test::ModeOf;
using storage_test::PutFile;
using storage_test::StorageTestFolder;
using testing::HandToOrdinaryUser;
using testing::RunInChild;

constexpr std::string_view kMark = "\xEF\xBB\xBF";
constexpr std::string_view kFileName = "driver.json";

// Ill-formed input and what it decodes to, one U+FFFD per maximal subpart.
// The expected column was produced by a reference decoder (Python's
// bytes.decode('utf-8', 'replace')).
struct MalformedCase {
    const char* name;
    std::string_view bytes;
    std::string_view decoded;
};

constexpr MalformedCase kMalformed[] = {
    {"cut-short three-byte sequence", "\xE2\x82", "\xEF\xBF\xBD"},
    {"F0 cannot be followed by 80", "\xF0\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"overlong two-byte slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"overlong three-byte", "\xE0\x9F\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"F5 lead", "\xF5\x80\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"five-byte form", "\xF8\x88\x80\x80\x80",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"lone continuation", "\x80", "\xEF\xBF\xBD"},
    {"continuation run", "\x80\xBF\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"FF byte", "\xFF", "\xEF\xBF\xBD"},
    {"FE byte", "\xFE", "\xEF\xBF\xBD"},
    {"four-byte cut at end", "\xF0\x9F\x98", "\xEF\xBF\xBD"},
    {"four-byte cut by ASCII",
     "\xF0\x9F\x98"
     "A",
     "\xEF\xBF\xBD"
     "A"},
    {"two-byte lead at end", "\xC2", "\xEF\xBF\xBD"},
    {"lead before a good pair", "\xC2\xC2\xA9", "\xEF\xBF\xBD\xC2\xA9"},
    {"cut four-byte before euro", "\xF1\x80\x80\xE2\x82\xAC", "\xEF\xBF\xBD\xE2\x82\xAC"},
    {"mixed run",
     "a\xF1\x80\x80\xE1\x80\xC2"
     "b\x80"
     "c\x80\xBF"
     "d",
     "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
     "b\xEF\xBF\xBD"
     "c\xEF\xBF\xBD\xEF\xBF\xBD"
     "d"},
};

// Compares without printing megabytes: sizes and the first difference only.
::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
        ++at;
    }
    auto window = [at](std::string_view bytes) {
        std::string shown;
        for (std::size_t i = at; i < bytes.size() && i < at + 16; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned char>(bytes[i]));
            shown += hex;
        }
        return shown;
    };
    return ::testing::AssertionFailure()
           << "sizes " << actual.size() << " and " << expected.size() << ", first difference at "
           << at << ": got [" << window(actual) << "] expected [" << window(expected) << "]";
}

// Exit codes of a case run in a child process.
constexpr int kChildFalse = 0;
constexpr int kChildTrue = 1;
constexpr int kChildFalseLeftText = 2;
constexpr int kChildFolderNotWritable = 92;

enum class Op { kRead, kWrite };

struct FileCase {
    std::string name;
    Op op;
    // The file's bytes beforehand; none when there is no file.
    std::optional<std::string> before = std::nullopt;
    // What a kWrite case writes.
    std::string text = {};
    bool ok = true;
    // kRead: the text read. kWrite: the file's bytes after a successful write
    // (after a failed one the file must still hold before).
    std::string after = {};

    // Settings most cases leave alone.
    off_t beforeSizeTo = 0;       // before is followed by a hole up to this size
    std::size_t afterSizeTo = 0;  // after is followed by zero bytes up to this size
    bool folderMissing = false;
    bool targetIsFolder = false;
    mode_t mode = 0600;         // permission bits of the file beforehand
    bool unprivileged = false;  // the call runs as an ordinary user
    rlim_t fileSizeLimit = 0;   // the call runs with this file size limit
};

std::string Marked(std::string_view text) {
    return std::string(kMark) + std::string(text);
}

std::vector<FileCase> FileCases() {
    const auto kMax = static_cast<off_t>(kMaxTextFileBytes);
    const std::string longText(64 * 1024, 'x');
    std::vector<FileCase> cases = {
        {.name = "read an empty file", .op = Op::kRead, .before = "", .after = ""},
        {.name = "read a mark only", .op = Op::kRead, .before = Marked(""), .after = ""},
        {.name = "read a one-byte file", .op = Op::kRead, .before = "A", .after = "A"},
        {.name = "read a two-byte file", .op = Op::kRead, .before = "Az", .after = "Az"},
        // Too short for a mark, so the bytes are text: a cut-short sequence.
        {.name = "read two bytes of a mark",
         .op = Op::kRead,
         .before = "\xEF\xBB",
         .after = "\xEF\xBF\xBD"},
        {.name = "read text without a mark",
         .op = Op::kRead,
         .before = "Jos\xC3\xA9",
         .after = "Jos\xC3\xA9"},
        {.name = "read a double mark keeps one",
         .op = Op::kRead,
         .before = Marked(Marked("x")),
         .after = Marked("x")},
        {.name = "read keeps CR LF",
         .op = Op::kRead,
         .before = Marked("a\r\nb\r\n"),
         .after = "a\r\nb\r\n"},
        {.name = "read a file of exactly the limit",
         .op = Op::kRead,
         .before = Marked("ok"),
         .after = "ok",
         .beforeSizeTo = kMax,
         .afterSizeTo = kMaxTextFileBytes - kMark.size()},
        {.name = "read a file one byte over the limit",
         .op = Op::kRead,
         .before = Marked("ok"),
         .ok = false,
         .beforeSizeTo = kMax + 1},
        {.name = "read a missing file", .op = Op::kRead, .ok = false},
        {.name = "read in a missing folder", .op = Op::kRead, .ok = false, .folderMissing = true},
        {.name = "read a folder", .op = Op::kRead, .ok = false, .targetIsFolder = true},
        {.name = "read a file we may not read",
         .op = Op::kRead,
         .before = Marked("secret"),
         .ok = false,
         .mode = 0000,
         .unprivileged = true},

        {.name = "write an empty text", .op = Op::kWrite, .text = "", .after = Marked("")},
        {.name = "write a new file", .op = Op::kWrite, .text = "new", .after = Marked("new")},
        {.name = "write over a file",
         .op = Op::kWrite,
         .before = Marked("old record"),
         .text = "new",
         .after = Marked("new")},
        {.name = "write keeps CR LF",
         .op = Op::kWrite,
         .text = "a\r\nb\r\n",
         .after = Marked("a\r\nb\r\n")},
        {.name = "write a text that starts with a mark",
         .op = Op::kWrite,
         .text = Marked("x"),
         .after = Marked(Marked("x"))},
        {.name = "write into a missing folder",
         .op = Op::kWrite,
         .text = "new",
         .ok = false,
         .folderMissing = true},
        {.name = "write over a folder",
         .op = Op::kWrite,
         .text = "new",
         .ok = false,
         .targetIsFolder = true},
        {.name = "write over a read-only file",
         .op = Op::kWrite,
         .before = Marked("signed record"),
         .text = "new",
         .ok = false,
         .mode = 0444,
         .unprivileged = true},
        {.name = "write failing part way over a file",
         .op = Op::kWrite,
         .before = Marked("old record"),
         .text = longText,
         .ok = false,
         .fileSizeLimit = 4096},
        {.name = "write failing part way to a new file",
         .op = Op::kWrite,
         .text = longText,
         .ok = false,
         .fileSizeLimit = 4096},
    };
    for (const MalformedCase& bad : kMalformed) {
        cases.push_back({.name = std::string("read ill-formed: ") + bad.name,
                         .op = Op::kRead,
                         .before = Marked(bad.bytes),
                         .after = std::string(bad.decoded)});
        cases.push_back({.name = std::string("write ill-formed: ") + bad.name,
                         .op = Op::kWrite,
                         .text = std::string(bad.bytes),
                         .after = Marked(bad.decoded)});
    }
    return cases;
}

TEST(TextFileTest, FileLayerCases) {
    for (const FileCase& c : FileCases()) {
        SCOPED_TRACE(c.name);
        StorageTestFolder root;
        const std::string folder = root / "records";
        const std::string path = folder + "/" + std::string(kFileName);
        if (!c.folderMissing) {
            ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        }
        if (c.targetIsFolder) {
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        } else if (c.before) {
            ASSERT_TRUE(PutFile(path, *c.before, c.mode, c.beforeSizeTo));
        }
        if (c.unprivileged) {
            HandToOrdinaryUser(root.path(), folder, path);
        }

        std::string text = "stale text from an earlier call";
        auto call = [&] {
            return (c.op == Op::kRead ? ReadUtf8TextFile(path, text)
                                      : WriteUtf8TextFile(path, c.text))
                .ok();
        };
        bool ok = false;
        if (c.unprivileged || c.fileSizeLimit != 0) {
            const int code = RunInChild(
                [&] {
                    if (c.unprivileged && c.op == Op::kWrite && access(folder.c_str(), W_OK) != 0) {
                        return kChildFolderNotWritable;
                    }
                    if (call()) {
                        return kChildTrue;
                    }
                    return c.op == Op::kRead && !text.empty() ? kChildFalseLeftText : kChildFalse;
                },
                c.unprivileged, c.fileSizeLimit);
            if (code == kChildFolderNotWritable) {
                // The scratch folder's ancestors are closed to other users (a
                // private root, as in some build sandboxes): the file's own
                // permission bits cannot be tried here.
                std::printf("note: skipped \"%s\": an ordinary user cannot reach %s\n",
                            c.name.c_str(), folder.c_str());
                continue;
            }
            ASSERT_TRUE(code == kChildTrue || code == kChildFalse) << "child exit code " << code;
            ok = code == kChildTrue;
            text.clear();
        } else {
            ok = call();
        }
        EXPECT_EQ(ok, c.ok);

        if (c.op == Op::kRead) {
            std::string expected = c.ok ? c.after : "";
            if (c.afterSizeTo > expected.size()) {
                expected.resize(c.afterSizeTo, '\0');
            }
            EXPECT_TRUE(SameBytes(text, expected));
            continue;
        }
        // A write leaves the new content or, on failure, the old one byte for
        // byte, and never a temporary file beside it.
        if (c.folderMissing) {
            EXPECT_NE(access(folder.c_str(), F_OK), 0) << "the missing folder was created";
            continue;
        }
        if (c.targetIsFolder) {
            struct stat info;
            ASSERT_EQ(stat(path.c_str(), &info), 0);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            EXPECT_EQ(FolderNames(path), std::vector<std::string>{});
        } else {
            const std::optional<std::string> expected = c.ok ? std::optional(c.after) : c.before;
            const std::optional<std::string> actual = FileBytes(path);
            ASSERT_EQ(actual.has_value(), expected.has_value());
            if (expected) {
                EXPECT_TRUE(SameBytes(*actual, *expected));
            }
        }
        const bool present = c.ok || c.before.has_value() || c.targetIsFolder;
        EXPECT_EQ(FolderNames(folder), present ? std::vector<std::string>{std::string(kFileName)}
                                               : std::vector<std::string>{});
    }
}

TEST(TextFileTest, OversizedFileIsRefusedUnread) {
    StorageTestFolder root;
    const std::string path = root / kFileName;
    ASSERT_TRUE(PutFile(path, Marked("x"), 0600, static_cast<off_t>(kMaxTextFileBytes) * 4));

    // The kernel counts every byte this process reads; only the counter's own
    // small file may be read between the two looks.
    auto bytesRead = [] {
        const std::optional<std::string> io = FileBytes("/proc/self/io");
        const std::size_t at = io ? io->find("rchar: ") : std::string::npos;
        return at == std::string::npos ? -1LL : std::stoll(io->substr(at + 7));
    };
    const long long before = bytesRead();
    ASSERT_GE(before, 0);
    std::string text = "stale";
    EXPECT_FALSE(ReadUtf8TextFile(path, text));
    EXPECT_EQ(text, "");
    EXPECT_LT(bytesRead() - before, 64 * 1024);
}

// Files whose size is not known beforehand (fstat says 0) are read to the end.
TEST(TextFileTest, ReadsPastTheReportedSize) {
    std::string text;
    ASSERT_TRUE(ReadUtf8TextFile("/proc/self/status", text));
    EXPECT_EQ(text.rfind("Name:", 0), 0u) << text.substr(0, 64);
    EXPECT_NE(text.find("\nPid:"), std::string::npos);
}

// Well-formed text in all its shapes comes back exactly as written.
TEST(TextFileTest, RoundTrip) {
    std::mt19937 generator(20240611);
    std::string arbitrary;
    // Every length of sequence and its edges, with ASCII runs between, and
    // long enough that the reader goes through several pieces.
    while (arbitrary.size() < 1200 * 1024) {
        char32_t code;
        switch (generator() % 5) {
            case 0:
                code = 1 + generator() % 0x7F;
                break;
            case 1:
                code = 0x80 + generator() % (0x800 - 0x80);
                break;
            case 2:
                code = 0x800 + generator() % (0x10000 - 0x800 - 0x800);
                break;
            case 3:
                code = 0x10000 + generator() % (0x110000 - 0x10000);
                break;
            default:
                arbitrary.append(generator() % 80, 'r');
                continue;
        }
        if (code >= 0xD800 && code < 0x10000 - 0x800) {
            code += 0x800;  // skip the surrogates without leaving the range
        }
        gchar utf8[6];
        arbitrary.append(utf8, static_cast<std::size_t>(g_unichar_to_utf8(code, utf8)));
    }
    const std::string texts[] = {
        "",
        "Driver: Jane Q. Public",
        "Gr\xC3\xBC\xC3\x9F"
        "e, \xC3\x86r\xC3\xB8, na\xC3\xAFve caf\xC3\xA9",
        "\xE6\x82\xA3\xE8\x80\x85\xE8\xAE\xB0\xE5\xBD\x95",
        "\xF0\x9F\x9A\x9A \xF0\x9F\xA9\xBA \xF0\x9F\x91\xA9\xE2\x80\x8D\xE2\x9A\x95\xEF\xB8\x8F",
        "line one\r\nline two\r\n\r\n",
        "\r\n",
        "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80"
        "\xF4\x8F\xBF\xBF",
        arbitrary,
    };
    StorageTestFolder root;
    const std::string path = root / kFileName;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        ASSERT_TRUE(WriteUtf8TextFile(path, text));
        const std::optional<std::string> bytes = FileBytes(path);
        ASSERT_TRUE(bytes);
        EXPECT_TRUE(SameBytes(*bytes, Marked(text)));
        std::string back;
        ASSERT_TRUE(ReadUtf8TextFile(path, back));
        EXPECT_TRUE(SameBytes(back, text));
    }
    EXPECT_EQ(FolderNames(root.path()), std::vector<std::string>{std::string(kFileName)});
}

// The reader checks a file piece by piece as it arrives. Sequences of every
// length packed end to end, shifted through every alignment, put a split
// sequence across any boundary the reader may use, good sequences in the
// first part of each file and, in the second part of some, bad ones.
TEST(TextFileTest, SequencesSplitBetweenReads) {
    constexpr std::string_view kGood =
        "\xF0\x9F\x98\x80"
        "\xE2\x82\xAC"
        "\xC3\xA9"
        "a";
    constexpr std::string_view kBad =
        "\xF0\x9F\x98"
        "a"
        "\xE2\x82"
        "b"
        "\xED\xA0\x80"
        "c"
        "\xC3";
    constexpr std::string_view kBadDecoded =
        "\xEF\xBF\xBD"
        "a"
        "\xEF\xBF\xBD"
        "b"
        "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
        "c"
        "\xEF\xBF\xBD";
    constexpr std::size_t kRepeats = 100 * 1024;
    StorageTestFolder root;
    const std::string path = root / kFileName;
    for (const bool withBad : {false, true}) {
        for (std::size_t shift = 0; shift < kGood.size(); ++shift) {
            for (const bool marked : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << (withBad ? "good and bad" : "good only") << ", shifted " << shift
                             << (marked ? ", after a mark" : ""));
                std::string body(shift, 'a');
                for (std::size_t i = 0; i < kRepeats; ++i) {
                    body += kGood;
                }
                std::string expected = body;
                if (withBad) {
                    for (std::size_t i = 0; i < kRepeats; ++i) {
                        body += kBad;
                        expected += kBadDecoded;
                    }
                }
                ASSERT_TRUE(PutFile(path, marked ? Marked(body) : body));
                std::string text;
                ASSERT_TRUE(ReadUtf8TextFile(path, text));
                EXPECT_TRUE(SameBytes(text, expected));
            }
        }
    }
}

// The decoder passes well-formed runs over a word at a time; ill-formed
// sequences must be found at every position within and after such a run.
TEST(TextFileTest, DecodeUtf8LossyAtEveryOffset) {
    for (const MalformedCase& bad : kMalformed) {
        for (std::size_t lead = 0; lead <= 72; ++lead) {
            SCOPED_TRACE(::testing::Message() << bad.name << " after " << lead << " bytes");
            const std::string before(lead, 'a');
            const std::string after(lead % 9 + (lead % 2 == 0 ? 40 : 0), 'z');
            const std::string input = before + std::string(bad.bytes) + after;
            EXPECT_TRUE(
                SameBytes(DecodeUtf8Lossy(input), before + std::string(bad.decoded) + after));
        }
    }
    const std::string_view wellFormed =
        "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80"
        "\xF4\x8F\xBF\xBF";
    EXPECT_EQ(DecodeUtf8Lossy(wellFormed), wellFormed);
    EXPECT_EQ(DecodeUtf8Lossy(""), "");
}

TEST(TextFileTest, PermissionBits) {
    struct Case {
        const char* name;
        int existingMode;  // -1: no file beforehand
        bool raw;          // WriteFileAtomically with newFileMode instead of the text writer
        unsigned newFileMode;
        int expectedMode;
    };
    const Case cases[] = {
        {"new text file", -1, false, 0, 0600},
        {"new raw file", -1, true, 0640, 0640},
        {"new raw file, mode taken exactly", -1, true, 0666, 0666},
        {"replaced file keeps 0644", 0644, false, 0, 0644},
        {"replaced file keeps 0640", 0640, false, 0, 0640},
        {"replaced file keeps 0604", 0604, false, 0, 0604},
        {"replaced raw file ignores newFileMode", 0600, true, 0644, 0600},
    };
    const mode_t oldMask = umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StorageTestFolder root;
        const std::string path = root / kFileName;
        if (c.existingMode >= 0) {
            ASSERT_TRUE(PutFile(path, "old", static_cast<mode_t>(c.existingMode)));
        }
        ASSERT_TRUE(c.raw ? WriteFileAtomically(path, "{}", c.newFileMode)
                          : WriteUtf8TextFile(path, "{}"));
        EXPECT_EQ(ModeOf(path), c.expectedMode) << std::oct << ModeOf(path);
    }
    umask(oldMask);
}

TEST(TextFileTest, WriteFileAtomicallyWritesBytesAsGiven) {
    StorageTestFolder root;
    const std::string path = root / "settings.json";
    const std::string bytes = std::string("{\"a\":\"\xFF\"}\r\n") + std::string(1, '\0') + "end";
    ASSERT_TRUE(WriteFileAtomically(path, bytes));
    EXPECT_EQ(FileBytes(path), bytes);
    ASSERT_TRUE(WriteFileAtomically(path, ""));
    EXPECT_EQ(FileBytes(path), "");
    EXPECT_EQ(FolderNames(root.path()), std::vector<std::string>{"settings.json"});
}

// A record reached through a symbolic link is replaced where it lives, and the
// link stays a link.
TEST(TextFileTest, WriteThroughSymbolicLinks) {
    StorageTestFolder root;
    ASSERT_EQ(mkdir((root / "real").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root / "links").c_str(), 0700), 0);
    ASSERT_TRUE(PutFile(root / "real/a.json", Marked("old")));
    // Absolute, relative, a chain, and one that leads to no file yet.
    ASSERT_EQ(symlink((root / "real/a.json").c_str(), (root / "links/absolute").c_str()), 0);
    ASSERT_EQ(symlink("../real/a.json", (root / "links/relative").c_str()), 0);
    ASSERT_EQ(symlink("relative", (root / "links/chain").c_str()), 0);
    ASSERT_EQ(symlink("../real/b.json", (root / "links/dangling").c_str()), 0);
    ASSERT_EQ(symlink("loop", (root / "links/loop").c_str()), 0);

    for (const char* link : {"absolute", "relative", "chain"}) {
        SCOPED_TRACE(link);
        const std::string text = std::string("via ") + link;
        ASSERT_TRUE(WriteUtf8TextFile(root / "links/" + link, text));
        EXPECT_EQ(FileBytes(root / "real/a.json"), Marked(text));
    }
    ASSERT_TRUE(WriteUtf8TextFile(root / "links/dangling", "created"));
    EXPECT_EQ(FileBytes(root / "real/b.json"), Marked("created"));
    EXPECT_FALSE(WriteUtf8TextFile(root / "links/loop", "never"));

    struct stat info;
    for (const char* link : {"absolute", "relative", "chain", "dangling", "loop"}) {
        ASSERT_EQ(lstat((root / "links/" + link).c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << link;
    }
    EXPECT_EQ(FolderNames(root / "links"),
              (std::vector<std::string>{"absolute", "chain", "dangling", "loop", "relative"}));
    EXPECT_EQ(FolderNames(root / "real"), (std::vector<std::string>{"a.json", "b.json"}));
}

// Names near the longest a folder entry may have still leave room for the
// temporary file's name.
TEST(TextFileTest, LongestFileName) {
    StorageTestFolder root;
    const std::string name(255, 'n');
    ASSERT_TRUE(WriteUtf8TextFile(root / name, "long"));
    ASSERT_TRUE(WriteUtf8TextFile(root / name, "longer"));
    EXPECT_EQ(FileBytes(root / name), Marked("longer"));
    EXPECT_EQ(FolderNames(root.path()), std::vector<std::string>{name});
}

// The recovery copy under the faults a record save meets: each write fails,
// leaves the copy kept before (if any) as it was and no temporary file, and
// the next write after the fault is gone works again.
TEST(TextFileTest, RecoveryCopyFaultCases) {
    struct Case {
        const char* name;
        bool earlierCopy;          // a copy was kept before the fault
        bool dataFolderReadOnly;   // the data folder is 0500 (the call runs as an ordinary user)
        bool dataFolderRemoved;    // the data folder is gone
        rlim_t fileSizeLimit = 0;  // no space: writes past this size fail
    };
    const std::string big(64 * 1024, 'x');
    const Case cases[] = {
        {"no space, with an earlier copy", true, false, false, 4096},
        {"no space, first copy", false, false, false, 4096},
        {"read-only data folder", false, true, false},
        {"removed data folder", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StorageTestFolder root;
        const std::string data = root / "data";
        const std::string folder = data + "/Recovery";
        ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
        CRecoveryStore store(folder);
        if (c.earlierCopy) {
            ASSERT_TRUE(store.Write("/records/a.kelvarin", "earlier"));
        }
        // What is in the folder besides this instance's lock file.
        const auto copies = [&folder] {
            std::vector<std::string> names = FolderNames(folder);
            std::erase_if(names, [](const std::string& n) { return n.ends_with(".lock"); });
            return names;
        };
        const std::vector<std::string> namesBefore = copies();
        if (c.dataFolderRemoved) {
            StorageTestFolder::RemoveTree(data);
        }
        bool ok = true;
        if (c.dataFolderReadOnly) {
            HandToOrdinaryUser(root.path(), data, data);
            ASSERT_EQ(chmod(data.c_str(), 0500), 0);
            const int code = RunInChild(
                [&] {
                    if (access(data.c_str(), X_OK) != 0) {
                        return kChildFolderNotWritable;
                    }
                    return store.Write("", big) ? kChildTrue : kChildFalse;
                },
                true, 0);
            if (code == kChildFolderNotWritable) {
                std::printf("note: skipped \"%s\": an ordinary user cannot reach %s\n", c.name,
                            data.c_str());
                continue;
            }
            ASSERT_TRUE(code == kChildTrue || code == kChildFalse) << "child exit code " << code;
            ok = code == kChildTrue;
        } else if (c.fileSizeLimit != 0) {
            const int code =
                RunInChild([&] { return store.Write("", big) ? kChildTrue : kChildFalse; }, false,
                           c.fileSizeLimit);
            ASSERT_TRUE(code == kChildTrue || code == kChildFalse) << "child exit code " << code;
            ok = code == kChildTrue;
        } else {
            ok = store.Write("", big).ok();
        }
        EXPECT_FALSE(ok);
        if (c.dataFolderRemoved) {
            EXPECT_NE(access(data.c_str(), F_OK), 0) << "the removed data folder was made again";
            continue;
        }
        EXPECT_EQ(copies(), namesBefore);  // no temporary file, the earlier copy kept
        if (c.earlierCopy) {
            const std::vector<std::string> names = FolderNames(folder);
            const auto copy = std::find_if(names.begin(), names.end(), [](const std::string& n) {
                return n.ends_with(".recovery");
            });
            ASSERT_NE(copy, names.end());
            std::string path;
            std::string text;
            ASSERT_TRUE(ParseRecoveryCopy(*FileBytes(folder + "/" + *copy), path, text));
            EXPECT_EQ(path, "/records/a.kelvarin");
            EXPECT_EQ(text, "earlier");
        }
        chmod(data.c_str(), 0700);
        EXPECT_TRUE(store.Write("", "after the fault"));
    }
}

TEST(TextFileTest, SpecialFilesAreRefusedWithoutWaiting) {
    StorageTestFolder root;
    const std::string fifo = root / "pipe.kelvarin";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO nobody writes to would block an ordinary open forever; a device
    // would give bytes without end.
    for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        std::string text = "stale";
        EXPECT_FALSE(ReadUtf8TextFile(path, text));
        EXPECT_EQ(text, "");
    }
}

TEST(TextFileTest, AbandonedTemporaryFilesAreRemovedAndNothingElse) {
    StorageTestFolder root;
    const std::string marked = "\xEF\xBB\xBF{}";
    struct {
        const char* name;
        std::string content;
        bool removed;
    } const cases[] = {
        {".driver.kelvarin.Ab3dE9", marked, true},
        {".medical-examiner-defaults.json.000000", marked, true},
        {".a b.kelvarin.zzzzzz", marked, true},
        {".driver.kelvarin.Ab3dE", marked, false},  // not the temporary suffix
        {".driver.kelvarin.Ab3dE!", marked, false},
        {"driver.kelvarin.Ab3dE9", marked, false},  // not hidden
        {".notes.txt.Ab3dE9", marked, false},       // not a record's
        {"..kelvarin.Ab3dE9", marked, false},       // no name before the extension
        {".driver.kelvarin.Ab3dE9x", marked, false},
        {".driver2.kelvarin.Ab3dE9", "{} without a mark", false},
        {".driver3.kelvarin.Ab3dE9", "", false},  // empty and new: maybe a writer's
        {"driver.kelvarin", marked, false},
        // A recovery copy's, which starts with its own first line.
        {".123-456.recovery.Ab3dE9", "KELVARIN-RECOVERY 2\n0\n\n\n{}", true},
        {".123-457.recovery.Ab3dE9", marked, false},
        {".123-458.recovery.Ab3dE9", "KELVARIN-RECOVER", false},
        {".recovery.Ab3dE9", "KELVARIN-RECOVERY 2\n", false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(PutFile(root / c.name, c.content, 0600, 0)) << c.name;
    }
    // An old empty one is a writer's that died before it wrote.
    const std::string oldEmpty = root / ".driver4.kelvarin.Ab3dE9";
    ASSERT_TRUE(PutFile(oldEmpty, "", 0600, 0));
    const timeval old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimes(oldEmpty.c_str(), old), 0);
    // One a running save still writes, and a link to a record, stay.
    const std::string held = root / ".held.kelvarin.Ab3dE9";
    ASSERT_TRUE(PutFile(held, marked, 0600, 0));
    const int heldFd = open(held.c_str(), O_RDONLY);
    ASSERT_EQ(flock(heldFd, LOCK_EX), 0);
    ASSERT_EQ(symlink((root / "driver.kelvarin").c_str(), (root / ".link.kelvarin.Ab3dE9").c_str()),
              0);

    int removed = 0;
    EXPECT_TRUE(RemoveAbandonedTemporaryFiles(root.path(), removed).ok());
    EXPECT_EQ(removed, 5);
    close(heldFd);
    std::vector<std::string> expected{".held.kelvarin.Ab3dE9", ".link.kelvarin.Ab3dE9"};
    for (const auto& c : cases) {
        if (!c.removed) {
            expected.emplace_back(c.name);
        }
    }
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> names = FolderNames(root.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(RemoveAbandonedTemporaryFiles(root / "missing", removed).ok());
    EXPECT_EQ(removed, 0);
}

}  // namespace
}  // namespace kelvarin

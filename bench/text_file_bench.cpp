// Reading and writing records with ReadUtf8TextFile / WriteUtf8TextFile next
// to plain read() and write() + fsync() of the same bytes, so each figure has
// its baseline from the same run and the same disk. Files live in a scratch
// folder under the system temporary folder (TMPDIR moves it).
//
// Goals: reading at most 1.5 times the plain read, writing (flush and rename
// included) at most 2 times the plain write and its flush.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ftw.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "records/TextFile.h"

namespace {

using kelvarin::ReadUtf8TextFile;
using kelvarin::WriteUtf8TextFile;

constexpr std::string_view kMark = "\xEF\xBB\xBF";

// Record-like texts cut to exactly size bytes without splitting a sequence.
// The "record" text is what examiners type: English with an accented name or
// a symbol now and then (one line in eight carries a multi-byte character).
// The "dense" text has several in every line, the worst case for the check.
std::string RecordText(std::size_t size, bool dense) {
    static constexpr std::string_view kAsciiLines[] = {
        "{\"driverName\": \"Robert A. Jennings\", \"licenseNumber\": \"D1234567\",\r\n",
        "\"notes\": \"Hearing aid used for the whisper test; vision 20/20 corrected.\",\r\n",
        "\"examiner\": \"Karen Holloway, MD\", \"registry\": \"1234567890\",\r\n",
        "\"history\": \"No cardiovascular events reported since last certificate.\",\r\n",
        "\"bloodPressure\": \"128/82\", \"pulse\": \"72\", \"urinalysis\": \"negative\",\r\n",
        "\"address\": \"1457 Industrial Parkway, Suite 200, Columbus, OH 43215\",\r\n",
        "\"medications\": \"lisinopril 10 mg daily; no sedating medications\",\r\n",
    };
    static constexpr std::string_view kMultiByteLines[] = {
        "{\"driverName\": \"Jos\xC3\xA9 M\xC3\xBCller\", \"licenseNumber\": \"D7654321\",\r\n",
        "\"remark\": \"Temp 98.6\xC2\xB0"
        "F, \xE2\x80\x9Cno complaints\xE2\x80\x9D \xF0\x9F\x9A\x9A\",\r\n",
        "\"examiner\": \"Zo\xC3\xAB \xC3\x85str\xC3\xB6m\", \"clinic\": "
        "\"\xE9\x81\x8B\xE8\xBB\xA2\",\r\n",
    };
    std::string text;
    text.reserve(size + 128);
    for (std::size_t line = 0; text.size() < size; ++line) {
        if (dense || line % 8 == 7) {
            text += kMultiByteLines[(dense ? line : line / 8) % std::size(kMultiByteLines)];
        } else {
            text += kAsciiLines[line % std::size(kAsciiLines)];
        }
    }
    text.resize(size);
    // Blank out a sequence cut by the end.
    std::size_t at = size;
    while (at > 0 && (static_cast<unsigned char>(text[at - 1]) & 0xC0) == 0x80) {
        --at;
    }
    if (at > 0 && static_cast<unsigned char>(text[at - 1]) >= 0xC0) {
        for (std::size_t i = at - 1; i < size; ++i) {
            text[i] = ' ';
        }
    }
    return text;
}

class Scratch {
  public:
    Scratch() {
        std::string pattern = std::string(g_get_tmp_dir()) + "/kelvarin-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        path_ = pattern;
    }
    ~Scratch() {
        nftw(
            path_.c_str(),
            [](const char* name, const struct stat*, int, FTW*) { return remove(name); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

  private:
    std::string path_;
};

Scratch& TheScratch() {
    static Scratch scratch;
    return scratch;
}

const std::string& TextOf(std::size_t size, bool dense) {
    static std::map<std::pair<std::size_t, bool>, std::string> texts;
    auto [it, added] = texts.try_emplace({size, dense});
    if (added) {
        it->second = RecordText(size, dense);
    }
    return it->second;
}

std::string FileFor(const char* what, std::size_t size, bool dense) {
    return TheScratch().File(std::string(what) + "-" + std::to_string(size) +
                             (dense ? "-dense" : ""));
}

bool PlainWrite(const std::string& path, std::string_view bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    const bool synced = fsync(fd) == 0;
    return close(fd) == 0 && synced;
}

bool PlainRead(const std::string& path, std::string& bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        close(fd);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    close(fd);
    return true;
}

// How a read case is run. The destination string is normally kept across
// calls, as a caller reading record after record would; a fresh one starts
// empty each time and so also pays for allocating and first touching memory.
struct Variant {
    bool dense;
    bool fresh;
};

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

double Median(std::vector<double>& values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Each iteration times ours and plain once, in alternating order, so that
// both see the same state of a shared machine; the medians and their ratio
// are what the benchmark reports.
void ReportPair(benchmark::State& state, std::vector<double>& ours, std::vector<double>& plain) {
    if (ours.empty()) {
        return;
    }
    const double oursMedian = Median(ours);
    const double plainMedian = Median(plain);
    state.counters["ours_us"] = oursMedian * 1e6;
    state.counters["plain_us"] = plainMedian * 1e6;
    state.counters["ratio"] = oursMedian / plainMedian;
}

// Times ours() and plain() once each per iteration, in alternating order so
// both see the same state of the machine, and reports both medians and their
// ratio. Stops with an error when either returns false.
template <class Ours, class Plain, class After>
void RunPaired(benchmark::State& state, Ours ours, Plain plain, After after) {
    std::vector<double> oursTimes;
    std::vector<double> plainTimes;
    bool oursFirst = false;
    for (auto _ : state) {
        oursFirst = !oursFirst;
        for (int turn = 0; turn < 2; ++turn) {
            const bool isOurs = (turn == 0) == oursFirst;
            const auto start = std::chrono::steady_clock::now();
            if (!(isOurs ? ours() : plain())) {
                return state.SkipWithError(isOurs ? "ours failed" : "plain failed");
            }
            (isOurs ? oursTimes : plainTimes).push_back(Seconds(start));
        }
        after();
    }
    ReportPair(state, oursTimes, plainTimes);
}

void BM_Read(benchmark::State& state, Variant variant) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::string& text = TextOf(size, variant.dense);
    const std::string oursPath = FileFor("ours", size, variant.dense);
    const std::string plainPath = FileFor("plain", size, variant.dense);
    if (!WriteUtf8TextFile(oursPath, text) || !PlainWrite(plainPath, std::string(kMark) + text)) {
        return state.SkipWithError("cannot write the files");
    }
    std::string oursText;
    std::string plainBytes;
    RunPaired(
        state,
        [&] {
            if (variant.fresh) {
                oursText = std::string();
            }
            return ReadUtf8TextFile(oursPath, oursText) && oursText.size() == size;
        },
        [&] {
            if (variant.fresh) {
                plainBytes = std::string();
            }
            return PlainRead(plainPath, plainBytes) && plainBytes.size() == size + kMark.size();
        },
        [&] {
            benchmark::DoNotOptimize(oursText.data());
            benchmark::DoNotOptimize(plainBytes.data());
        });
}

void BM_Write(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::string& text = TextOf(size, false);
    // The same bytes as ours puts on disk, mark included.
    const std::string bytes = std::string(kMark) + text;
    const std::string oursPath = FileFor("ours", size, false);
    const std::string plainPath = FileFor("plain", size, false);
    RunPaired(
        state, [&] { return WriteUtf8TextFile(oursPath, text).ok(); },
        [&] { return PlainWrite(plainPath, bytes); }, [] {});
}

// 1 KiB, 1 MiB, and the largest text a file within kMaxTextFileBytes holds.
constexpr std::int64_t kSizes[] = {1024, 1024 * 1024,
                                   static_cast<std::int64_t>(kelvarin::kMaxTextFileBytes) - 3};

void Register() {
    const std::pair<const char*, Variant> reads[] = {
        {"read/record", {false, false}},
        {"read/record/fresh", {false, true}},
        {"read/dense", {true, false}},
    };
    for (const auto& [name, variant] : reads) {
        for (const std::int64_t size : kSizes) {
            benchmark::RegisterBenchmark(name, BM_Read, variant)
                ->Arg(size)
                ->MinTime(1.0)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    for (const std::int64_t size : kSizes) {
        benchmark::RegisterBenchmark("write/record", BM_Write)
            ->Arg(size)
            ->MinTime(2.0)
            ->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    TheScratch();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

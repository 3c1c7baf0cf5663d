#include "records/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "records/StorageLocations.h"

namespace kelvarin {
namespace {

constexpr char kMark[] = "\xEF\xBB\xBF";
constexpr std::size_t kMarkSize = 3;
constexpr char kReplacement[] = "\xEF\xBF\xBD";
constexpr std::size_t kReplacementSize = 3;

// Files are read in pieces this size: few enough system calls for a large
// file, and small enough that each piece is checked for UTF-8 while it is
// still in the cache the kernel copied it into.
constexpr std::size_t kReadChunk = 1024 * 1024;

// More links than this in a row is a loop, as the kernel counts.
constexpr int kMaxLinkHops = 40;

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

inline std::uint64_t LoadWord(const unsigned char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Index of the first byte in word (memory order) whose top bit is set; the
// caller guarantees one is.
inline std::size_t FirstHighByte(std::uint64_t highBits) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::size_t>(std::countr_zero(highBits)) / 8;
    } else {
        return static_cast<std::size_t>(std::countl_zero(highBits)) / 8;
    }
}

// The bounds for the second byte of a sequence led by lead, and the length of
// the sequence; length 0 when lead cannot start one.
struct LeadInfo {
    std::size_t length;
    unsigned char low;
    unsigned char high;
};

inline LeadInfo InfoForLead(unsigned char lead) {
    if (lead < 0xC2) {
        return {0, 0, 0};
    }
    if (lead < 0xE0) {
        return {2, 0x80, 0xBF};
    }
    if (lead < 0xF0) {
        // E0 would allow overlong forms below A0; ED would allow surrogates.
        if (lead == 0xE0) {
            return {3, 0xA0, 0xBF};
        }
        if (lead == 0xED) {
            return {3, 0x80, 0x9F};
        }
        return {3, 0x80, 0xBF};
    }
    if (lead == 0xF0) {
        return {4, 0x90, 0xBF};
    }
    if (lead < 0xF4) {
        return {4, 0x80, 0xBF};
    }
    if (lead == 0xF4) {
        return {4, 0x80, 0x8F};
    }
    return {0, 0, 0};
}

inline bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Length of the well-formed multi-byte sequence at p, 0 when it is ill-formed
// or cut short by end.
inline std::size_t SequenceLength(const unsigned char* p, const unsigned char* end) {
    const LeadInfo info = InfoForLead(p[0]);
    if (info.length == 0 || static_cast<std::size_t>(end - p) < info.length) {
        return 0;
    }
    if (p[1] < info.low || p[1] > info.high) {
        return 0;
    }
    for (std::size_t i = 2; i < info.length; ++i) {
        if (!IsContinuation(p[i])) {
            return 0;
        }
    }
    return info.length;
}

// Number of bytes from the start of [begin, begin + size) that form well-formed
// UTF-8; size when all do. ASCII, the bulk of any record, is passed over a
// word at a time.
std::size_t ScalarWellFormedPrefix(const unsigned char* begin, std::size_t size) {
    const unsigned char* p = begin;
    const unsigned char* const end = begin + size;
    while (p < end) {
        if (*p < 0x80) {
            while (end - p >= 32) {
                const std::uint64_t any =
                    LoadWord(p) | LoadWord(p + 8) | LoadWord(p + 16) | LoadWord(p + 24);
                if ((any & kHighBits) != 0) {
                    break;
                }
                p += 32;
            }
            while (end - p >= 8) {
                const std::uint64_t high = LoadWord(p) & kHighBits;
                if (high != 0) {
                    p += FirstHighByte(high);
                    break;
                }
                p += 8;
            }
            while (p < end && *p < 0x80) {
                ++p;
            }
            continue;
        }
        const std::size_t length = SequenceLength(p, end);
        if (length == 0) {
            break;
        }
        p += length;
    }
    return static_cast<std::size_t>(p - begin);
}

// Length of the maximal subpart at p, where an ill-formed sequence starts: the
// longest prefix of a well-formed sequence, or the one byte when there is none.
std::size_t MaximalSubpart(const unsigned char* p, const unsigned char* end) {
    const LeadInfo info = InfoForLead(p[0]);
    if (info.length == 0 || end - p < 2 || p[1] < info.low || p[1] > info.high) {
        return 1;
    }
    std::size_t i = 2;
    while (i < info.length && p + i < end && IsContinuation(p[i])) {
        ++i;
    }
    return i;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define KELVARIN_UTF8_AVX2 1

// Whole 64-byte blocks are checked with vector lookups: each pair of adjacent
// bytes is classified through three 16-entry tables indexed by nibbles, and a
// pair is wrong when the three classes share an error bit. Continuation bytes
// three and four of a sequence are checked against the leads two and three
// bytes back.
namespace utf8_error {
constexpr char kTooShort = 1 << 0;                     // lead not followed by a continuation
constexpr char kTooLong = 1 << 1;                      // ASCII followed by a continuation
constexpr char kOverlong3 = 1 << 2;                    // E0 80..9F
constexpr char kTooLarge = 1 << 3;                     // F4 90..BF, F5..FF 90..BF
constexpr char kSurrogate = 1 << 4;                    // ED A0..BF
constexpr char kOverlong2 = 1 << 5;                    // C0 or C1 then a continuation
constexpr char kTooLarge1000 = 1 << 6;                 // F5..FF 80..8F
constexpr char kOverlong4 = 1 << 6;                    // F0 80..8F
constexpr char kTwoConts = static_cast<char>(1 << 7);  // continuation after continuation
constexpr char kCarry = kTooShort | kTooLong | kTwoConts;
}  // namespace utf8_error

__attribute__((target("avx2"))) inline __m256i Lookup(__m256i table, __m256i nibbles) {
    return _mm256_shuffle_epi8(table, nibbles);
}

__attribute__((target("avx2"))) inline __m256i HighNibbles(__m256i bytes) {
    return _mm256_and_si256(_mm256_srli_epi16(bytes, 4), _mm256_set1_epi8(0x0F));
}

// The errors of the 32 bytes in input, given the 32 bytes before them.
__attribute__((target("avx2"))) inline __m256i BlockErrors(__m256i input, __m256i previous) {
    using namespace utf8_error;
    const __m256i firstHigh = _mm256_setr_epi8(
        kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts,
        kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
        kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4,
        kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts,
        kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
        kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
    constexpr char kLarge = kCarry | kTooLarge | kTooLarge1000;
    const __m256i firstLow = _mm256_setr_epi8(
        kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
        kCarry | kTooLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge,
        kLarge | kSurrogate, kLarge, kLarge, kCarry | kOverlong3 | kOverlong2 | kOverlong4,
        kCarry | kOverlong2, kCarry, kCarry, kCarry | kTooLarge, kLarge, kLarge, kLarge, kLarge,
        kLarge, kLarge, kLarge, kLarge, kLarge | kSurrogate, kLarge, kLarge);
    constexpr char kCont8 =
        kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4;
    constexpr char kCont9 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge;
    constexpr char kContAB = kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge;
    const __m256i secondHigh = _mm256_setr_epi8(
        kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
        kCont8, kCont9, kContAB, kContAB, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
        kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kCont8, kCont9,
        kContAB, kContAB, kTooShort, kTooShort, kTooShort, kTooShort);

    // Bytes one, two and three places back, across the 128-bit lanes.
    const __m256i joined = _mm256_permute2x128_si256(previous, input, 0x21);
    const __m256i back1 = _mm256_alignr_epi8(input, joined, 15);
    const __m256i back2 = _mm256_alignr_epi8(input, joined, 14);
    const __m256i back3 = _mm256_alignr_epi8(input, joined, 13);

    const __m256i pairs = _mm256_and_si256(
        _mm256_and_si256(Lookup(firstHigh, HighNibbles(back1)),
                         Lookup(firstLow, _mm256_and_si256(back1, _mm256_set1_epi8(0x0F)))),
        Lookup(secondHigh, HighNibbles(input)));
    // Bit 7 set where a three- or four-byte lead sits two or three bytes back.
    const __m256i third = _mm256_subs_epu8(back2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    const __m256i fourth =
        _mm256_subs_epu8(back3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    const __m256i mustContinue =
        _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(kTwoConts));
    return _mm256_xor_si256(mustContinue, pairs);
}

// Nonzero where the last three bytes of block begin a sequence that needs
// bytes from the next block.
__attribute__((target("avx2"))) inline __m256i UnfinishedAtEnd(__m256i block) {
    const __m256i limits =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                         static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
    return _mm256_subs_epu8(block, limits);
}

// The length of the run of whole 64-byte blocks from begin in which no error
// shows. A sequence cut by the end of that run is not judged.
__attribute__((target("avx2"))) std::size_t CleanBlocksAvx2(const unsigned char* begin,
                                                            std::size_t size) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i previous = zero;
    __m256i unfinished = zero;
    std::size_t at = 0;
    while (size - at >= 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin + at));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin + at + 32));
        if (_mm256_movemask_epi8(_mm256_or_si256(low, high)) == 0) {
            if (!_mm256_testz_si256(unfinished, unfinished)) {
                break;
            }
            previous = zero;
            unfinished = zero;
            at += 64;
            // An ASCII block usually starts a run, the bulk of a record,
            // which is passed over 128 bytes at a time.
            while (size - at >= 128) {
                const auto* p = reinterpret_cast<const __m256i*>(begin + at);
                const __m256i any = _mm256_or_si256(
                    _mm256_or_si256(_mm256_loadu_si256(p), _mm256_loadu_si256(p + 1)),
                    _mm256_or_si256(_mm256_loadu_si256(p + 2), _mm256_loadu_si256(p + 3)));
                if (_mm256_movemask_epi8(any) != 0) {
                    break;
                }
                at += 128;
            }
            continue;
        }
        const __m256i errors = _mm256_or_si256(BlockErrors(low, previous), BlockErrors(high, low));
        if (!_mm256_testz_si256(errors, errors)) {
            break;
        }
        previous = high;
        unfinished = UnfinishedAtEnd(high);
        at += 64;
    }
    return at;
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// Where the sequence that [begin, begin + end) may end in the middle of
// starts: end itself when the last bytes are not an unfinished sequence.
std::size_t StartOfUnfinished(const unsigned char* begin, std::size_t end) {
    for (std::size_t back = 1; back <= 3 && back <= end; ++back) {
        const unsigned char byte = begin[end - back];
        if (IsContinuation(byte)) {
            continue;
        }
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? end - back : end;
    }
    return end;
}

// Number of bytes from the start of [begin, begin + size) that form well-formed
// UTF-8; size when all do.
std::size_t WellFormedPrefix(const unsigned char* begin, std::size_t size) {
    std::size_t start = 0;
#ifdef KELVARIN_UTF8_AVX2
    if (HasAvx2()) {
        // The blocks tell only that an error is near; the scalar pass finds
        // exactly where, starting from a sequence boundary.
        start = StartOfUnfinished(begin, CleanBlocksAvx2(begin, size));
    }
#endif
    return start + ScalarWellFormedPrefix(begin + start, size - start);
}

const unsigned char* Bytes(const char* p) {
    return reinterpret_cast<const unsigned char*>(p);
}

bool IsWellFormed(std::string_view bytes) {
    return WellFormedPrefix(Bytes(bytes.data()), bytes.size()) == bytes.size();
}

// Writes every byte of the pieces, resuming after partial writes and signals.
bool WriteAll(int fd, iovec* pieces, int count) {
    for (;;) {
        // Empty pieces are dropped first: writev of nothing returns 0, which
        // would read as a file that takes no more.
        while (count > 0 && pieces->iov_len == 0) {
            ++pieces;
            --count;
        }
        if (count == 0) {
            return true;
        }
        const ssize_t written = writev(fd, pieces, std::min(count, IOV_MAX));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            // A regular file that takes nothing would otherwise spin forever.
            return false;
        }
        auto left = static_cast<std::size_t>(written);
        while (count > 0 && left >= pieces->iov_len) {
            left -= pieces->iov_len;
            ++pieces;
            --count;
        }
        if (count > 0) {
            pieces->iov_base = static_cast<char*>(pieces->iov_base) + left;
            pieces->iov_len -= left;
        }
    }
}

bool SyncFd(int fd) {
    while (fsync(fd) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

// Follows symbolic links from path to the name that is finally written: a
// link that leads nowhere yet gives the name it leads to. False on a loop or
// an unreadable link.
bool ResolveLinks(std::string& path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return true;
        }
        std::string target;
        if (!ReadLinkTarget(path, target)) {
            return false;
        }
        if (target.front() != '/') {
            target = FolderOf(path) + "/" + target;
        }
        path = std::move(target);
    }
    return false;
}

// The temporary file a replacement is written to: hidden, beside the target,
// and short enough to be a valid name however long the target's name is.
std::string TemporaryTemplate(const std::string& folder, const std::string& name) {
    constexpr std::size_t kMaxName = NAME_MAX;
    constexpr std::string_view kSuffix = ".XXXXXX";
    const std::size_t keep = std::min(name.size(), kMaxName - 1 - kSuffix.size());
    std::string result = folder;
    result += "/.";
    result.append(name, 0, keep);
    result += kSuffix;
    return result;
}

bool WritePiecesAtomically(const std::string& path, iovec* pieces, int count,
                           unsigned newFileMode) {
    std::string target = path;
    if (target.empty() || !ResolveLinks(target)) {
        return false;
    }
    const std::size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty()) {
        return false;
    }
    const std::string folder = FolderOf(target);

    struct stat old;
    bool replacing = false;
    mode_t mode = static_cast<mode_t>(newFileMode & 07777);
    if (stat(target.c_str(), &old) == 0) {
        // The rename would succeed through the folder's write permission alone,
        // so the file's own is checked to keep read-only records untouched.
        if (!S_ISREG(old.st_mode) || access(target.c_str(), W_OK) != 0) {
            return false;
        }
        replacing = true;
        mode = old.st_mode & 07777;
    } else if (errno != ENOENT) {
        return false;
    }

    std::string temporary = TemporaryTemplate(folder, name);
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    if (replacing && (old.st_uid != geteuid() || old.st_gid != getegid())) {
        // Best effort only: an ordinary user may not give files away, and the
        // content matters more than the owner.
        (void)!fchown(fd, old.st_uid, old.st_gid);
    }
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, pieces, count) && SyncFd(fd);
    // Linux releases the descriptor even when close reports EINTR.
    if (close(fd) != 0 && errno != EINTR) {
        ok = false;
    }
    if (!ok || rename(temporary.c_str(), target.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }

    // The new content is in place and flushed; this makes the new name
    // durable too. Some file systems cannot flush a folder, and the previous
    // file is gone by now, so a failure here is not reported.
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        SyncFd(folderFd);
        close(folderFd);
    }
    return true;
}

// readv() that retries after signals.
ssize_t ReadSome(int fd, iovec* pieces, int count) {
    ssize_t got;
    do {
        got = readv(fd, pieces, count);
    } while (got < 0 && errno == EINTR);
    return got;
}

// Reads the open file into text, which the caller empties on false.
//
// The bytes go straight into text's buffer, whose old content is overwritten
// rather than cleared, so a string reused from call to call costs no
// zero-filling. The first three bytes land in a side buffer in the same
// read: a mark there is simply dropped, and only a file without one pays for
// moving its first piece. Each piece is checked for UTF-8 right after it is
// read, while it is still in the cache.
bool ReadOpenFile(int fd, std::string& text) {
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        return false;
    }
    if (static_cast<std::uint64_t>(info.st_size) > kMaxTextFileBytes) {
        return false;
    }
    // Room for one byte more than fstat promised, so that the end of the file
    // is seen without growing the buffer, and a file that grew shows.
    text.resize(static_cast<std::size_t>(info.st_size) + 1);

    char head[kMarkSize];
    std::size_t headFilled = 0;
    bool headPlaced = false;
    // Counted in file bytes, mark included, to hold the size limit; a file
    // that grows while it is read is followed up to one byte past the limit.
    std::uint64_t fileBytes = 0;
    std::size_t filled = 0;
    std::size_t checked = 0;
    bool wellFormed = true;
    for (;;) {
        if (filled == text.size()) {
            text.resize(std::min<std::size_t>(std::max<std::size_t>(2 * text.size(), 64 * 1024),
                                              kMaxTextFileBytes + 1));
        }
        const std::size_t headWant = kMarkSize - headFilled;
        // The last piece takes the rest of the buffer, the spare byte
        // included, so that its short count already shows the end.
        const std::size_t room = text.size() - filled;
        std::size_t want = room <= kReadChunk + kReadChunk / 4 ? room : kReadChunk;
        want = std::min<std::uint64_t>(want, kMaxTextFileBytes + 1 - fileBytes - headWant);
        iovec pieces[] = {{head + headFilled, headWant}, {text.data() + filled, want}};
        const int first = headWant == 0 ? 1 : 0;
        const ssize_t got = ReadSome(fd, pieces + first, 2 - first);
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        fileBytes += static_cast<std::uint64_t>(got);
        if (fileBytes > kMaxTextFileBytes) {
            return false;
        }
        const std::size_t toHead = std::min(static_cast<std::size_t>(got), headWant);
        headFilled += toHead;
        filled += static_cast<std::size_t>(got) - toHead;
        // A regular file that has given all fstat promised and then came up
        // short is at its end. Files that report no size, such as those
        // under /proc, are read until read() returns nothing.
        const bool atEnd = static_cast<std::size_t>(got) < headWant + want && info.st_size > 0 &&
                           fileBytes >= static_cast<std::uint64_t>(info.st_size);
        if (!headPlaced) {
            if (headFilled < kMarkSize) {
                if (atEnd) {
                    break;
                }
                continue;
            }
            headPlaced = true;
            if (std::memcmp(head, kMark, kMarkSize) != 0) {
                if (text.size() < filled + kMarkSize) {
                    text.resize(filled + kMarkSize);
                }
                std::memmove(text.data() + kMarkSize, text.data(), filled);
                std::memcpy(text.data(), head, kMarkSize);
                filled += kMarkSize;
            }
        }
        if (wellFormed) {
            checked += WellFormedPrefix(Bytes(text.data()) + checked, filled - checked);
            // A sequence is at most four bytes: with four or more left
            // unchecked the stop was an error, not the end of this piece.
            wellFormed = filled - checked < 4;
        }
        if (atEnd) {
            break;
        }
    }
    if (!headPlaced) {
        // Files of one or two bytes are text; there is no mark to look for.
        text.assign(head, headFilled);
        filled = headFilled;
    }
    text.resize(filled);
    if (wellFormed &&
        WellFormedPrefix(Bytes(text.data()) + checked, filled - checked) == filled - checked) {
        return true;
    }
    text = DecodeUtf8Lossy(text);
    return true;
}

}  // namespace

std::string DecodeUtf8Lossy(std::string_view bytes) {
    std::string result;
    result.reserve(bytes.size());
    const unsigned char* p = Bytes(bytes.data());
    const unsigned char* const end = p + bytes.size();
    while (p < end) {
        const std::size_t good = WellFormedPrefix(p, static_cast<std::size_t>(end - p));
        result.append(reinterpret_cast<const char*>(p), good);
        p += good;
        if (p == end) {
            break;
        }
        result.append(kReplacement, kReplacementSize);
        p += MaximalSubpart(p, end);
    }
    return result;
}

// Running out of memory is reported like any other failure: false, not an
// exception. WritePiecesAtomically allocates nothing once its temporary file
// exists, so none is left behind.

bool WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned newFileMode) {
    try {
        iovec piece{const_cast<char*>(bytes.data()), bytes.size()};
        return WritePiecesAtomically(path, &piece, 1, newFileMode);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool WriteUtf8TextFile(const std::string& path, std::string_view text) {
    try {
        std::string repaired;
        if (!IsWellFormed(text)) {
            repaired = DecodeUtf8Lossy(text);
            text = repaired;
        }
        iovec pieces[] = {{const_cast<char*>(kMark), kMarkSize},
                          {const_cast<char*>(text.data()), text.size()}};
        return WritePiecesAtomically(path, pieces, 2, 0600);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ReadUtf8TextFile(const std::string& path, std::string& text) {
    // text is not cleared up front: its bytes are read over, which saves
    // zero-filling a reused buffer; every way out with false clears it.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    bool ok = false;
    if (fd >= 0) {
        try {
            ok = ReadOpenFile(fd, text);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        close(fd);
    }
    if (!ok) {
        text.clear();
        text.shrink_to_fit();
    }
    return ok;
}

}  // namespace kelvarin

#include "records/KeptText.h"

#include <gio/gio.h>
#include <pthread.h>
#include <sched.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "base/GLibPtr.h"

namespace kelvarin {

namespace {

// Compression in steps of this much input, so that a worker told to stop
// stops soon.
constexpr std::size_t kStep = std::size_t{1} << 20;

// The fastest level: the text is held for a while and read seldom, and
// record texts compress well at any level.
constexpr int kLevel = 1;

// Raw deflate of text, or nothing when stop was set before it was done.
std::optional<std::string> Compress(const std::string& text, const std::atomic<bool>& stop) {
    GRef<GConverter> converter(
        G_CONVERTER(g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_RAW, kLevel)));
    std::string out(text.size() / 8 + 4096, '\0');
    std::size_t read = 0;
    std::size_t written = 0;
    for (;;) {
        if (stop.load(std::memory_order_relaxed)) {
            return std::nullopt;
        }
        if (out.size() - written < 4096) {
            out.resize(out.size() * 2);
        }
        const std::size_t step = std::min(kStep, text.size() - read);
        const bool last = read + step == text.size();
        gsize inRead = 0;
        gsize outWritten = 0;
        GError* error = nullptr;
        const GConverterResult result = g_converter_convert(
            converter.get(), text.data() + read, step, out.data() + written, out.size() - written,
            last ? G_CONVERTER_INPUT_AT_END : G_CONVERTER_NO_FLAGS, &inRead, &outWritten, &error);
        if (result == G_CONVERTER_ERROR) {
            // Only a lack of room in out: it grows on the next turn.
            GErrorPtr held(error);
            if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NO_SPACE)) {
                g_error("compressing a kept text failed: %s", error->message);
            }
            out.resize(out.size() * 2);
            continue;
        }
        read += inRead;
        written += outWritten;
        if (result == G_CONVERTER_FINISHED) {
            out.resize(written);
            out.shrink_to_fit();
            return out;
        }
    }
}

std::string Decompress(const std::string& packed, std::size_t size) {
    GRef<GConverter> converter(G_CONVERTER(g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_RAW)));
    std::string out(size, '\0');
    std::size_t read = 0;
    std::size_t written = 0;
    for (;;) {
        gsize inRead = 0;
        gsize outWritten = 0;
        GError* error = nullptr;
        const GConverterResult result = g_converter_convert(
            converter.get(), packed.data() + read, packed.size() - read, out.data() + written,
            out.size() - written, G_CONVERTER_INPUT_AT_END, &inRead, &outWritten, &error);
        if (result == G_CONVERTER_ERROR) {
            // The program compressed it itself: a failure is memory gone bad.
            GErrorPtr held(error);
            g_error("a kept text could not be read back: %s", error->message);
        }
        read += inRead;
        written += outWritten;
        if (result == G_CONVERTER_FINISHED) {
            if (written != size) {
                g_error("a kept text came back with %zu bytes, not %zu", written, size);
            }
            return out;
        }
    }
}

}  // namespace

struct CKeptText::Holding {
    std::mutex mutex;
    std::shared_ptr<const std::string> plain;  // until it is compressed
    std::string packed;                        // once it is
    std::atomic<bool> stop{false};
    std::thread worker;
};

CKeptText::CKeptText() : m_holding(std::make_unique<Holding>()) {}

CKeptText::~CKeptText() {
    StopWorker();
}

void CKeptText::StopWorker() {
    m_holding->stop = true;
    if (m_holding->worker.joinable()) {
        m_holding->worker.join();
    }
}

void CKeptText::Keep(std::string text) {
    StopWorker();
    m_holding = std::make_unique<Holding>();
    m_size = text.size();
    auto plain = std::make_shared<const std::string>(std::move(text));
    m_holding->plain = plain;
    if (m_size < kCompressFrom) {
        return;
    }
    Holding* holding = m_holding.get();
    holding->worker = std::thread([holding, plain = std::move(plain)]() mutable {
        // The text is held as given meanwhile, so nothing waits on this:
        // it runs when the processors have nothing else to do, and the
        // engine laying out the record it came with goes first.
        const sched_param idle{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
        std::optional<std::string> packed = Compress(*plain, holding->stop);
        if (!packed) {
            return;
        }
        {
            const std::lock_guard lock(holding->mutex);
            holding->packed = std::move(*packed);
            holding->plain.reset();
        }
        // The last holder of the plain text: it goes here, and what the C
        // library keeps of it goes back to the system.
        plain.reset();
#ifdef __GLIBC__
        malloc_trim(0);
#endif
    });
}

std::shared_ptr<const std::string> CKeptText::Plain() const {
    const std::lock_guard lock(m_holding->mutex);
    return m_holding->plain;
}

std::string CKeptText::Text() const {
    if (const std::shared_ptr<const std::string> plain = Plain()) {
        return *plain;
    }
    // Once compressed, the packed text is never changed again.
    return Decompress(m_holding->packed, m_size);
}

bool CKeptText::Compressed() const {
    const std::lock_guard lock(m_holding->mutex);
    return !m_holding->plain;
}

std::size_t CKeptText::HeldBytes() const {
    const std::lock_guard lock(m_holding->mutex);
    return m_holding->plain ? m_holding->plain->size() : m_holding->packed.size();
}

}  // namespace kelvarin

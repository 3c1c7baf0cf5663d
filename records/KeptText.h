// A record text held for later and seldom read: the text the form is put back
// from when the web engine's process ends, and what an amendment is compared
// with. The form page holds the record's values meanwhile, so a large text is
// compressed on a worker thread once it is kept: a record near the size limit
// then costs the window's process a small part of its size instead of all of
// it. Until the worker has finished, the text is held as it was given.
//
// Used from one thread; the worker it starts is its own business.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace kelvarin {

class CKeptText {
  public:
    // Texts from this size on are compressed; smaller ones are held as given.
    static constexpr std::size_t kCompressFrom = std::size_t{1} << 20;

    CKeptText();
    // Waits for a worker still compressing, which stops at its next step.
    ~CKeptText();
    CKeptText(const CKeptText&) = delete;
    CKeptText& operator=(const CKeptText&) = delete;

    // Holds text in place of what was held before.
    void Keep(std::string text);
    void Clear() { Keep({}); }
    bool Empty() const { return m_size == 0; }
    // The text as it was given.
    std::string Text() const;
    // What read gives for the text, with no copy while it is held as given.
    template <class Read>
    auto With(Read read) const {
        if (const std::shared_ptr<const std::string> plain = Plain()) {
            return read(*plain);
        }
        return read(Text());
    }

    // Whether the text is held compressed, and the bytes it takes so: for
    // tests and measurements.
    bool Compressed() const;
    std::size_t HeldBytes() const;

  private:
    struct Holding;
    void StopWorker();
    // The text as given, while it is held so; otherwise none.
    std::shared_ptr<const std::string> Plain() const;

    std::size_t m_size = 0;
    std::unique_ptr<Holding> m_holding;
};

}  // namespace kelvarin

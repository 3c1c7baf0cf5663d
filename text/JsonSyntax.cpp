#include "text/JsonSyntax.h"

namespace kelvarin {
namespace {

constexpr int kMaxDepth = 1000;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A recursive-descent check that leaves pos where it stopped.
class JsonScanner {
  public:
    explicit JsonScanner(std::string_view text) : m_text(text) {}

    bool Document() {
        SkipSpace();
        if (!Value(0)) {
            return false;
        }
        SkipSpace();
        return m_pos == m_text.size();
    }

    std::size_t Position() const { return m_pos; }

  private:
    bool At(char c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }
    bool AtDigit() const { return m_pos < m_text.size() && IsDigit(m_text[m_pos]); }

    void SkipSpace() {
        while (At(' ') || At('\t') || At('\n') || At('\r')) {
            ++m_pos;
        }
    }

    void SkipDigits() {
        while (AtDigit()) {
            ++m_pos;
        }
    }

    bool Literal(std::string_view word) {
        for (const char c : word) {
            if (!At(c)) {
                return false;
            }
            ++m_pos;
        }
        return true;
    }

    bool Value(int depth) {
        if (m_pos >= m_text.size()) {
            return false;
        }
        switch (m_text[m_pos]) {
            case '{':
                return depth < kMaxDepth && Members(depth + 1);
            case '[':
                return depth < kMaxDepth && Elements(depth + 1);
            case '"':
                return String();
            case 't':
                return Literal("true");
            case 'f':
                return Literal("false");
            case 'n':
                return Literal("null");
            default:
                return Number();
        }
    }

    // Items separated by commas up to close, the opening bracket at m_pos.
    template <typename Item>
    bool Sequence(char close, Item item) {
        ++m_pos;
        SkipSpace();
        if (At(close)) {
            ++m_pos;
            return true;
        }
        while (true) {
            if (!item()) {
                return false;
            }
            SkipSpace();
            if (At(close)) {
                ++m_pos;
                return true;
            }
            if (!At(',')) {
                return false;
            }
            ++m_pos;
            SkipSpace();
        }
    }

    bool Members(int depth) {
        return Sequence('}', [this, depth] {
            if (!At('"') || !String()) {
                return false;
            }
            SkipSpace();
            if (!At(':')) {
                return false;
            }
            ++m_pos;
            SkipSpace();
            return Value(depth);
        });
    }

    bool Elements(int depth) {
        return Sequence(']', [this, depth] { return Value(depth); });
    }

    bool String() {
        ++m_pos;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == '"') {
                ++m_pos;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (c == '\\') {
                ++m_pos;
                if (At('u')) {
                    for (int i = 0; i < 4; ++i) {
                        ++m_pos;
                        if (m_pos >= m_text.size() || !IsHexDigit(m_text[m_pos])) {
                            return false;
                        }
                    }
                } else if (!(At('"') || At('\\') || At('/') || At('b') || At('f') || At('n') ||
                             At('r') || At('t'))) {
                    return false;
                }
            }
            ++m_pos;
        }
        return false;
    }

    bool Number() {
        if (At('-')) {
            ++m_pos;
        }
        if (At('0')) {
            ++m_pos;
        } else if (AtDigit()) {
            SkipDigits();
        } else {
            return false;
        }
        if (At('.')) {
            ++m_pos;
            if (!AtDigit()) {
                return false;
            }
            SkipDigits();
        }
        if (At('e') || At('E')) {
            ++m_pos;
            if (At('+') || At('-')) {
                ++m_pos;
            }
            if (!AtDigit()) {
                return false;
            }
            SkipDigits();
        }
        return true;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

}  // namespace

std::optional<TextPosition> FindJsonSyntaxError(std::string_view text) {
    JsonScanner scanner(text);
    if (scanner.Document()) {
        return std::nullopt;
    }
    TextPosition at;
    const std::size_t end = scanner.Position();
    for (std::size_t i = 0; i < end && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++at.line;
            at.column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++at.column;
        }
    }
    return at;
}

}  // namespace kelvarin

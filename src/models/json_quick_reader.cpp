// A reader for the plain texts most answers are, quicker than nlohmann's parser, which copies
// every byte it reads into the text of the current token. It gives up on anything less plain
// (an escaped code point, a fraction or exponent, a long integer, a repeated key, a byte-order
// mark, deep nesting, any error), and the caller then asks nlohmann's parser, so the value or
// the error is always the one that parser gives.
#include "models/json.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class QuickReader {
public:
    QuickReader(const char* begin, const char* end) : it_(begin), end_(end) {}

    bool document(Json& out) {
        skipSpace();
        if (!value(out, 0)) return false;
        skipSpace();
        return it_ == end_;
    }

private:
    void skipSpace() {
        while (it_ != end_ && (*it_ == ' ' || *it_ == '\n' || *it_ == '\r' || *it_ == '\t')) ++it_;
    }

    bool literal(const char* word, size_t size) {
        if (size_t(end_ - it_) < size || std::char_traits<char>::compare(it_, word, size) != 0) return false;
        it_ += size;
        return true;
    }

    // Containers open above this are left to the parser with the depth limit.
    static constexpr int kDepth = json::kMaxDepth;

    bool value(Json& out, int depth) {
        if (it_ == end_) return false;
        switch (*it_) {
            case '{':
                return object(out, depth);
            case '[':
                return array(out, depth);
            case '"':
                out = Json::string_t();
                return string(out.get_ref<Json::string_t&>());
            case 't':
                out = true;
                return literal("true", 4);
            case 'f':
                out = false;
                return literal("false", 5);
            case 'n':
                out = nullptr;
                return literal("null", 4);
            default:
                return number(out);
        }
    }

    // The members or items of a container, each read by `item`, up to its closing bracket.
    template <typename Item>
    bool container(int depth, char close, Item item) {
        if (depth >= kDepth) return false;
        ++it_;  // the opening bracket
        skipSpace();
        if (it_ != end_ && *it_ == close) {
            ++it_;
            return true;
        }
        for (;;) {
            if (!item()) return false;
            skipSpace();
            if (it_ == end_) return false;
            if (*it_ == close) {
                ++it_;
                return true;
            }
            if (*it_ != ',') return false;
            ++it_;
            skipSpace();
        }
    }

    bool object(Json& out, int depth) {
        out = Json::object();
        auto& members = out.get_ref<Json::object_t&>();
        return container(depth, '}', [&] {
            std::string key;
            if (it_ == end_ || *it_ != '"' || !string(key)) return false;
            skipSpace();
            if (it_ == end_ || *it_ != ':') return false;
            ++it_;
            skipSpace();
            // A repeated key is left to the parser, which keeps its first place and last value.
            for (const auto& member : members)
                if (member.first == key) return false;
            auto& added = static_cast<Json::object_t::Container&>(members).emplace_back(std::move(key), nullptr);
            return value(added.second, depth + 1);
        });
    }

    bool array(Json& out, int depth) {
        out = Json::array();
        auto& items = out.get_ref<Json::array_t&>();
        return container(depth, ']', [&] { return value(items.emplace_back(), depth + 1); });
    }

    static bool continuation(unsigned char c, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return c >= low && c <= high;
    }

    // The length of the well-formed UTF-8 sequence at it_ (RFC 3629, as the parser checks it), or 0.
    size_t sequence() const {
        const auto* s = reinterpret_cast<const unsigned char*>(it_);
        const size_t left = size_t(end_ - it_);
        const unsigned char c = s[0];
        if (c >= 0xC2 && c <= 0xDF) return left >= 2 && continuation(s[1]) ? 2 : 0;
        if (c >= 0xE0 && c <= 0xEF) {
            const unsigned char low = c == 0xE0 ? 0xA0 : 0x80;
            const unsigned char high = c == 0xED ? 0x9F : 0xBF;
            return left >= 3 && continuation(s[1], low, high) && continuation(s[2]) ? 3 : 0;
        }
        if (c >= 0xF0 && c <= 0xF4) {
            const unsigned char low = c == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = c == 0xF4 ? 0x8F : 0xBF;
            return left >= 4 && continuation(s[1], low, high) && continuation(s[2]) && continuation(s[3]) ? 4 : 0;
        }
        return 0;
    }

    bool string(std::string& out) {
        ++it_;  // the opening quote
        const char* run = it_;
        while (it_ != end_) {
            const auto c = static_cast<unsigned char>(*it_);
            if (c == '"') {
                out.append(run, it_);
                ++it_;
                return true;
            }
            if (c < 0x20) return false;
            if (c < 0x80 && c != '\\') {
                ++it_;
                continue;
            }
            if (c >= 0x80) {
                const size_t n = sequence();
                if (n == 0) return false;
                it_ += n;
                continue;
            }
            out.append(run, it_);
            if (++it_ == end_) return false;
            switch (*it_) {
                case '"':
                case '\\':
                case '/':
                    out += *it_;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                default:  // \u and anything invalid
                    return false;
            }
            run = ++it_;
        }
        return false;
    }

    // Integers of up to 18 digits; a fraction, an exponent or a longer one is left to the parser.
    bool number(Json& out) {
        const bool negative = *it_ == '-';
        if (negative) ++it_;
        const char* digits = it_;
        std::uint64_t magnitude = 0;
        while (it_ != end_ && *it_ >= '0' && *it_ <= '9') magnitude = magnitude * 10 + std::uint64_t(*it_++ - '0');
        const auto count = it_ - digits;
        if (count == 0 || count > 18 || (*digits == '0' && count > 1)) return false;
        if (it_ != end_ && (*it_ == '.' || *it_ == 'e' || *it_ == 'E')) return false;
        if (negative)
            out = -static_cast<Json::number_integer_t>(magnitude);
        else
            out = static_cast<Json::number_unsigned_t>(magnitude);
        return true;
    }

    const char* it_;
    const char* end_;
};

}  // namespace

std::optional<Json> json::detail::quickParse(const char* begin, const char* end) {
    Json value;
    if (!QuickReader(begin, end).document(value)) return std::nullopt;
    return value;
}

/*
 * Converts bytes to Base64 text and back, with one alphabet serving both directions: the encoder
 * indexes it by 6-bit value, the decoder looks characters up in its inverse. Decoding checks the
 * length first, then each character, and gathers bits only once those checks have passed. A
 * failure leaves the bytes empty and the error filled.
 */
#include "host/base64.h"

#include <array>

namespace velvane {
namespace {

constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts the alphabet at compile time; -1 marks a byte outside it, since 0 is the value of 'A'.
constexpr std::array<int, 256> makeTable() {
    std::array<int, 256> t{};
    for (auto& v : t) v = -1;
    for (std::size_t i = 0; i < ALPHABET.size(); ++i) t[static_cast<unsigned char>(ALPHABET[i])] = static_cast<int>(i);
    return t;
}
constexpr std::array<int, 256> TABLE = makeTable();

std::string invalidByte(char c, std::size_t offset) {
    return "Invalid byte " + std::to_string(static_cast<unsigned char>(c)) + ", offset " + std::to_string(offset) + ".";
}

} // namespace

Base64Decoded decodeBase64Strict(std::string_view text) {
    Base64Decoded out;
    if (text.size() % 4 != 0) {
        out.error = "Invalid input length.";
        return out;
    }
    std::size_t pad = 0;
    if (!text.empty() && text.back() == '=') pad = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    const std::size_t dataEnd = text.size() - pad;
    for (std::size_t i = 0; i < dataEnd; ++i) {
        if (TABLE[static_cast<unsigned char>(text[i])] < 0) {
            // At most two trailing "=" were counted as fill, so one met here sits among the data,
            // as at offset 1 of "A===".
            out.error = text[i] == '=' ? std::string("Invalid padding") : invalidByte(text[i], i);
            return out;
        }
    }
    if (pad > 0 && dataEnd % 4 < 2) { // "=" where data belongs, e.g. "A===" or "===="
        out.error = "Invalid padding";
        return out;
    }
    out.bytes.reserve(dataEnd / 4 * 3 + 2);
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < dataEnd; ++i) {
        // Worked through for "TWE=": T and W give 1238 in 12 bits, so 77 goes out and 6 stays in 4
        // bits; E makes 388 in 10 bits, so 97 goes out and nothing is left.
        acc = (acc << 6) | static_cast<std::uint32_t>(TABLE[static_cast<unsigned char>(text[i])]);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.bytes.push_back(static_cast<std::uint8_t>(acc >> bits));
            acc &= (1u << bits) - 1;
        }
    }
    // "TWF=" would leave 1 here and is refused, because it would otherwise decode to the same two
    // bytes as "TWE=".
    if (acc != 0) { // spare low bits of the last character
        out.bytes.clear();
        out.error = "Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[dataEnd - 1])) +
                    ", offset " + std::to_string(dataEnd - 1) + ".";
    }
    return out;
}

std::string encodeBase64(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        for (int s = 18; s >= 0; s -= 6) out.push_back(ALPHABET[(v >> s) & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The missing bytes count as zero, which keeps the spare bits zero as the decoder demands.
        std::uint32_t v = bytes[i] << 16;
        if (rest == 2) v |= bytes[i + 1] << 8;
        out.push_back(ALPHABET[(v >> 18) & 63]);
        out.push_back(ALPHABET[(v >> 12) & 63]);
        out.push_back(rest == 2 ? ALPHABET[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

} // namespace velvane

#pragma once
// Feedback for targets whose work happens in libraries built without the fuzzer's coverage (librsvg,
// FFmpeg): the fuzzer sees only the thin wrapper's branches, keeps the smallest input reaching each and
// drops the rest, real files included. Each outcome the wrapper can tell -- another container or codec, a
// drawing of another size -- sets a counter of its own in the section libFuzzer reads as extra coverage,
// so inputs with new outcomes are kept and mutated further.

#include <cstdint>
#include <string_view>

namespace velvane::fuzz {

inline constexpr unsigned OUTCOMES_PER_KIND = 64;

// Cleared by libFuzzer before every input.
__attribute__((section("__libfuzzer_extra_counters"))) inline std::uint8_t outcomeCounters[16 * OUTCOMES_PER_KIND];

// `kind` numbers what is observed (0 to 15), `value` what was seen.
inline void outcome(unsigned kind, std::uint64_t value) {
    outcomeCounters[(kind % 16) * OUTCOMES_PER_KIND + value % OUTCOMES_PER_KIND] = 1;
}

// 0 for 0, else 1 + floor(log2(n)): sizes as magnitudes.
inline unsigned magnitude(std::uint64_t n) {
    unsigned b = 0;
    for (; n != 0; n >>= 1) ++b;
    return b;
}

inline std::uint64_t nameKey(std::string_view name) {
    std::uint64_t h = 14695981039346656037ull; // FNV-1a
    for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

} // namespace velvane::fuzz

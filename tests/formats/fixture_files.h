#pragma once
// Reads committed fixture files (see tests/fixtures/*/README.md for how each was made).

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velvane::testing {

inline std::string fixtureText(const std::string& relative) {
    std::ifstream in(std::string(VELVANE_FIXTURES) + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> fixtureBytes(const std::string& relative) {
    const std::string text = fixtureText(relative);
    return {text.begin(), text.end()};
}

} // namespace velvane::testing

#pragma once
// The answer of a media analysis: a value, or the failure text the caller shows as it is.

#include <optional>
#include <string>
#include <utility>

namespace velvane {

template <typename T> struct [[nodiscard]] AudioResult {
    std::optional<T> value;
    std::string error; // set exactly when value is empty

    static AudioResult success(T v) { return {std::move(v), {}}; }
    static AudioResult failure(std::string text) { return {std::nullopt, std::move(text)}; }
    explicit operator bool() const { return value.has_value(); }
};

} // namespace velvane

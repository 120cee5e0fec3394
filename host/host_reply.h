#pragma once
// What a host command answers: a JSON value (null for "nothing"), raw bytes, or a plain failure text.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace velvane {

struct HostReply {
    enum class Kind { Json, Bytes, Error };
    Kind kind = Kind::Json;
    nlohmann::ordered_json json;     // Kind::Json
    std::vector<std::uint8_t> bytes; // Kind::Bytes
    std::string error;               // Kind::Error

    static HostReply value(nlohmann::ordered_json v) { return {Kind::Json, std::move(v), {}, {}}; }
    static HostReply nothing() { return value(nullptr); }
    static HostReply raw(std::vector<std::uint8_t> b) { return {Kind::Bytes, nullptr, std::move(b), {}}; }
    static HostReply failure(std::string text) { return {Kind::Error, nullptr, {}, std::move(text)}; }
    [[nodiscard]] bool ok() const { return kind != Kind::Error; }
};

} // namespace velvane

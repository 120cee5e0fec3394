#pragma once
// The wire protocol between the companion plugin inside MuseScore and the host's follow server.
//
// Plugin to host: one HTTP/1.1 request per report, "GET /transport?playing={0|1}&seconds={s}&v={v}"
// with the marker header "X-Velvane: 1" and the run's request token in "X-Velvane-Token"
// (follow_token.h). Host to plugin: status 200 with the oldest queued command text as the JSON body,
// or "{}", and the run's answer token in "X-Velvane-Proof". A request that fails any check gets status
// 403 with no body and no cross-origin permission. These functions are the pure part: parsing a
// request's bytes and forming the answer; the server (follow_server.h) owns the sockets and the state.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace velvane {

inline constexpr std::uint16_t DEFAULT_FOLLOW_PORT = 7391;
inline constexpr std::size_t FOLLOW_READ_BYTES = 2048;
inline constexpr std::size_t FOLLOW_QUEUE_LIMIT = 65;

// The latest valid playback report of the notation application.
struct FollowState {
    bool playing = false;
    double seconds = 0;           // playback position, >= 0 (may be -0)
    std::uint64_t seq = 0;        // 1 for the first report after the state was empty, then +1 per report
    std::uint64_t receivedMs = 0; // host clock at arrival, ms since the Unix epoch
    std::uint32_t pluginV = 0;    // protocol version the plugin declared, 0 when absent or unreadable
    friend bool operator==(const FollowState&, const FollowState&) = default;
};

// As the interface reads it: exactly these members in this order.
[[nodiscard]] nlohmann::ordered_json followStateJson(const FollowState& state);

// What one request says. A report exists only for a marked request whose target holds "/transport?".
struct FollowReport {
    bool playing = false;
    std::optional<double> seconds; // none when absent or not a decimal number
    std::uint32_t pluginV = 0;
};
struct FollowRequest {
    bool marked = false;      // an "X-Velvane:" header line is present
    bool loopbackHost = true; // no Host header, or one naming a loopback address or "localhost"
    // A browser's request: it carries an "Origin" header, or it is a cross-origin preflight (OPTIONS).
    // The plugin sends neither, so whatever a web page sends is refused, even a "simple" request that
    // needs no preflight.
    bool fromBrowser = false;
    std::string token; // the "X-Velvane-Token" header's value, empty when absent
    std::optional<FollowReport> report;
};

// Parses at most the bytes one read delivered. Only the header lines count: a body (which a web page
// can fill at will) ends the search at the first empty line. Invalid UTF-8 needs no replacing here: every name and
// number looked for is ASCII, so a damaged byte can only make a value fail to parse, as a replacement
// character would.
[[nodiscard]] FollowRequest parseFollowRequest(std::string_view bytes);

// A report is stored only when its position parsed and is finite and not negative.
[[nodiscard]] bool isStorableReport(const FollowReport& report);

// Whether a Host header value (with or without a port) names this machine's loopback interface.
[[nodiscard]] bool isLoopbackHostHeader(std::string_view value);

// The complete answer: status 200, JSON type, length, the proof header carrying `answerToken`,
// "Connection: close", and the body.
[[nodiscard]] std::string followResponse(std::string_view body, std::string_view answerToken);

// The answer to a refused request: status 403, no body, and no header granting any origin anything.
[[nodiscard]] std::string followRefusal();

// Checks a command text for the plugin: the failure text ("bad command json: {detail}" or "unknown
// command"), or nothing when it may be queued.
[[nodiscard]] std::optional<std::string> checkFollowCommand(const std::string& cmd);

} // namespace velvane

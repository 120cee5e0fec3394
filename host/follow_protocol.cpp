/*
 * Reads the plugin's HTTP requests and builds the answers, purely on text: no sockets and no
 * stored state. Request bytes are split into lines, the headers become flags and a token, and the
 * query of the request line becomes a transport report. Parsing does not refuse anything itself;
 * it records what it found, and the caller decides between the normal response and the refusal.
 * Commands going the other way, to the plugin, are checked here as JSON before they are accepted.
 */
#include "host/follow_protocol.h"

#include "host/follow_token.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <vector>

namespace velvane {
namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // Converted to unsigned char first, because tolower is undefined for the negative values a
        // plain char can hold.
        const auto a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(prefix[i]);
        if (std::tolower(a) != std::tolower(b)) return false;
    }
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The views point into the given bytes, which must outlive them. There is at least one line, even
// for empty input, so taking the front is valid. Text after the last line feed counts as a line
// too, and is empty when the input ends in one.
std::vector<std::string_view> splitLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t lf = bytes.find('\n', start);
        std::string_view line = bytes.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
        // A carriage return is dropped only as part of a CR LF pair; on an unfinished last line it
        // stays.
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::string_view::npos) return lines;
        start = lf + 1;
    }
}

// A decimal floating-point number filling the whole text; a leading "+" is allowed.
std::optional<double> parseDecimal(std::string_view text) {
    // from_chars does not accept a leading "+", so one is removed by hand; a second one is
    // refused.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Requiring the end of the text rejects "12.5s", whose first part alone would parse.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// Unreadable, negative or overflowing text gives 0 rather than an error, so a bad version does not
// spoil the rest of the report.
std::uint32_t parseVersion(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '-' || text.front() == '+') return 0;
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && end == text.data() + text.size() ? v : 0;
}

// Values are taken as they stand, without percent-decoding. Unknown keys and pairs without "=" are
// skipped, and the last of a repeated key wins: "seconds=3&seconds=x" ends with no seconds at all.
FollowReport parseQuery(std::string_view query) {
    FollowReport report;
    while (true) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        if (const std::size_t eq = pair.find('='); eq != std::string_view::npos) {
            const std::string_view key = pair.substr(0, eq), value = pair.substr(eq + 1);
            if (key == "playing")
                report.playing = value == "1" || value == "true";
            else if (key == "seconds")
                report.seconds = parseDecimal(value);
            else if (key == "v")
                report.pluginV = parseVersion(value);
        }
        if (amp == std::string_view::npos) return report;
        query.remove_prefix(amp + 1);
    }
}

bool isLoopbackIpv4(std::string_view host) {
    int parts = 0;
    std::size_t start = 0;
    unsigned first = 0;
    while (true) {
        const std::size_t dot = host.find('.', start);
        const std::string_view part =
            host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        unsigned v = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
        if (part.empty() || part.size() > 3 || ec != std::errc() || end != part.data() + part.size() || v > 255)
            return false;
        if (parts == 0) first = v;
        ++parts;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts == 4 && first == 127;
}

} // namespace

// The ordered JSON type keeps the keys in the order written here.
nlohmann::ordered_json followStateJson(const FollowState& s) {
    return nlohmann::ordered_json{{"playing", s.playing},
                                  {"seconds", s.seconds},
                                  {"seq", s.seq},
                                  {"received_ms", s.receivedMs},
                                  {"plugin_v", s.pluginV}};
}

bool isLoopbackHostHeader(std::string_view value) {
    std::string_view host = trim(value);
    if (!host.empty() && host.front() == '[') { // an IPv6 literal, with or without a port
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        return host.substr(1, close - 1) == "::1";
    }
    // The port goes before the trailing dot, so "localhost.:8080" becomes "localhost." and then
    // "localhost".
    if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) host = host.substr(0, colon);
    if (!host.empty() && host.back() == '.') host.remove_suffix(1); // "localhost." is the same name
    // The length test turns the prefix match into equality; without it "localhost.example" would
    // pass.
    if (host.size() == 9 && startsWithNoCase(host, "localhost")) return true;
    return isLoopbackIpv4(host);
}

FollowRequest parseFollowRequest(std::string_view bytes) {
    FollowRequest req;
    const std::vector<std::string_view> lines = splitLines(bytes);
    // With the colon included, a longer header name that merely begins with the token's name does
    // not match.
    const std::string tokenName = std::string(FOLLOW_TOKEN_HEADER) + ":";
    // The request line is never a header, whatever its target says; the first empty line ends them.
    for (std::size_t i = 1; i < lines.size() && !lines[i].empty(); ++i) {
        const std::string_view line = lines[i];
        if (startsWithNoCase(line, "X-Velvane:")) req.marked = true;
        // One foreign Host line is enough: the flag is only ever cleared here, so a later loopback
        // line cannot restore it.
        if (startsWithNoCase(line, "Host:") && !isLoopbackHostHeader(line.substr(5))) req.loopbackHost = false;
        if (startsWithNoCase(line, "Origin:")) req.fromBrowser = true;
        if (startsWithNoCase(line, tokenName)) req.token = std::string(trim(line.substr(tokenName.size())));
    }
    // The target: the second whitespace-separated word of the request line.
    std::string_view first = lines.front();
    // A carriage return counts as space because a request line that has not reached its line feed
    // still carries it.
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; };
    std::size_t p = 0;
    std::string_view method, target;
    // With fewer than two words the start reaches the end of the line, and the missing word comes
    // out empty.
    for (int word = 0; word < 2; ++word) {
        while (p < first.size() && isSpace(first[p])) ++p;
        const std::size_t start = p;
        while (p < first.size() && !isSpace(first[p])) ++p;
        (word == 0 ? method : target) = first.substr(start, p - start);
    }
    // In "GET /transport?playing=1&seconds=2.5 HTTP/1.1" the query starts right after the "?". A
    // target without the route leaves the report as it was initialised.
    constexpr std::string_view route = "/transport?";
    if (const std::size_t at = target.find(route); at != std::string_view::npos)
        req.report = parseQuery(target.substr(at + route.size()));
    // Browsers send OPTIONS as a preflight before a cross-origin request with custom headers, so
    // it marks a browser even without an Origin line.
    if (method.size() == 7 && startsWithNoCase(method, "OPTIONS")) req.fromBrowser = true;
    return req;
}

// The finite test matters because from_chars also reads "inf" and "nan" as numbers. Zero is
// allowed.
bool isStorableReport(const FollowReport& report) {
    return report.seconds && std::isfinite(*report.seconds) && !(*report.seconds < 0);
}

// The length counts the body's bytes, not its characters, as HTTP requires; the reader relies on
// it to know where the body ends.
std::string followResponse(std::string_view body, std::string_view answerToken) {
    std::string out = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: ";
    out += std::to_string(body.size());
    out += "\r\n";
    out += FOLLOW_PROOF_HEADER;
    out += ": ";
    out += answerToken;
    out += "\r\nConnection: close\r\n\r\n";
    out += body;
    return out;
}

std::string followRefusal() { return "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"; }

// Answers the error text, or nothing when the command is acceptable: {"command":"play"} passes,
// while "Play", a bare string or a missing key is unknown. Other keys in the object are not looked
// at.
std::optional<std::string> checkFollowCommand(const std::string& cmd) {
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(cmd);
    } catch (const nlohmann::json::exception& e) {
        // Syntax errors and numbers too large for a double (1e400) alike: the parser's own description, which
        // names the line and column or the number, without its internal tag.
        std::string detail = e.what();
        // Turns "[json.exception.parse_error.101] parse error at ..." into "parse error at ...".
        if (const auto tagEnd = detail.find("] "); detail.starts_with("[json.exception") && tagEnd != std::string::npos)
            detail.erase(0, tagEnd + 2);
        return "bad command json: " + detail;
    }
    // For a non-object this is just a placeholder; the next line tests the type first, so it is
    // never dereferenced.
    const auto it = value.is_object() ? value.find("command") : value.end();
    if (!value.is_object() || it == value.end() || !it->is_string()) return std::string("unknown command");
    const auto& name = it->get_ref<const std::string&>();
    if (name != "play" && name != "stop" && name != "apply") return std::string("unknown command");
    return std::nullopt;
}

} // namespace velvane

// velvane-cli host NAME [JSON-ARGS] [-o FILE]: runs any host command by name, the way the desktop app
// calls it, and prints its JSON result; a raw-byte result goes to FILE (or standard output).
// velvane-cli follow [--port 7391]: runs the follow server in the foreground and prints each new
// report of the MuseScore plugin as one JSON line until interrupted; the diagnostic to run when the
// plugin does not seem to connect.

#include "args.h"
#include "commands.h"
#include "files.h"

#include "host/file_services.h"
#include "host/host.h"

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

namespace velvane::cli {
namespace {

constexpr const char* HOST_USAGE = "usage: velvane-cli host NAME [JSON-ARGS] [-o FILE]";
constexpr const char* FOLLOW_USAGE = "usage: velvane-cli follow [--port 7391]";

int usage(const char* text) {
    std::cerr << text << "\n";
    return EXIT_BAD_INPUT;
}

std::optional<std::uint16_t> parsePort(const std::string& text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    return v <= 65535 ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(v)) : std::nullopt;
}

bool namesFile(const nlohmann::json& value, const std::string& path) {
    if (value.is_string()) return sameFile(value.get_ref<const std::string&>(), path);
    if (value.is_structured())
        for (const auto& item : value)
            if (namesFile(item, path)) return true;
    return false;
}

} // namespace

int runHost(const std::vector<std::string>& words) {
    std::vector<std::string> positional;
    std::optional<std::string> outFile;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "-o" || words[i] == "--output") {
            if (i + 1 >= words.size()) return usage(HOST_USAGE);
            outFile = words[++i];
        } else {
            positional.push_back(words[i]);
        }
    }
    if (positional.empty() || positional.size() > 2) return usage(HOST_USAGE);
    nlohmann::json args = nlohmann::json::object();
    if (positional.size() == 2) {
        args = nlohmann::json::parse(positional[1], nullptr, false);
        if (args.is_discarded()) {
            std::cerr << "velvane-cli: JSON-ARGS is not JSON\n";
            return EXIT_BAD_INPUT;
        }
    }
    // Any text argument may name a file the command reads: the output must not replace it.
    if (outFile && namesFile(args, *outFile)) {
        std::cerr << "velvane-cli: " << OUTPUT_IS_INPUT << ": " << *outFile << "\n";
        return EXIT_BAD_INPUT;
    }
    Host host(platformHostPaths());
    const HostReply reply = host.callAndWait(positional[0], args);
    switch (reply.kind) {
    case HostReply::Kind::Error:
        std::cerr << reply.error << "\n";
        return EXIT_BAD_INPUT;
    case HostReply::Kind::Json:
        // A path or text that is not UTF-8 is shown with replacement characters rather than ending the tool.
        std::cout << reply.json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        return EXIT_OK;
    case HostReply::Kind::Bytes:
        if (!outFile) {
            std::cout.write(reinterpret_cast<const char*>(reply.bytes.data()),
                            static_cast<std::streamsize>(reply.bytes.size()));
            return std::cout ? EXIT_OK : EXIT_BAD_INPUT;
        }
        if (const std::string error = writeFileAtomically(*outFile, reply.bytes); !error.empty()) {
            std::cerr << "velvane-cli: " << error << "\n";
            return EXIT_BAD_INPUT;
        }
        return EXIT_OK;
    }
    return EXIT_BAD_INPUT;
}

int runFollow(const std::vector<std::string>& words) {
    const ArgsParse parsed = parseArgs(words, {"port"}, {});
    if (!parsed.error.empty() || !parsed.args.positional.empty()) return usage(FOLLOW_USAGE);
    std::uint16_t port = DEFAULT_FOLLOW_PORT;
    if (auto text = parsed.args.option("port")) {
        const auto p = parsePort(*text);
        if (!p) return usage(FOLLOW_USAGE);
        port = *p;
    }
    // Ctrl-C and termination are taken synchronously below, so stopping is an ordinary follow_stop.
    // Blocked before the server thread starts, so every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    Host host(platformHostPaths());
    const HostReply started = host.callAndWait("follow_start", {{"port", port}});
    if (!started.ok()) {
        std::cerr << started.error << "\n";
        return EXIT_BAD_INPUT;
    }
    std::cerr << "velvane-cli: following on 127.0.0.1:" << port << " (Ctrl-C stops)\n";
    std::uint64_t lastSeq = 0;
    const timespec pollEvery{0, 50'000'000};
    while (sigtimedwait(&stopSignals, nullptr, &pollEvery) < 0) {
        const HostReply state = host.callAndWait("follow_poll", nullptr);
        if (state.json.is_null()) continue;
        const std::uint64_t seq = state.json["seq"].get<std::uint64_t>();
        if (seq != lastSeq) {
            std::cout << state.json.dump() << std::endl;
            lastSeq = seq;
        }
    }
    (void)host.callAndWait("follow_stop", nullptr);
    return EXIT_OK;
}

} // namespace velvane::cli

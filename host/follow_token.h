#pragma once
// The follow link's shared secret. Any program on this machine can reach a loopback port, so the host
// and the companion plugin prove to each other that they are the two halves of one run: the plugin
// sends the request token with every report, and the host answers with the answer token. The plugin
// never sends the answer token, so a program squatting the port learns only the request token and
// still cannot answer as the host would; a program that is not the plugin cannot read either.
//
// Both live in one file only the user can read, written by the host when its follow server starts:
// the request token on the first line, the answer token on the second, each 64 hexadecimal digits.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velvane {

inline constexpr const char* FOLLOW_TOKEN_FILE_NAME = "follow-token";
inline constexpr const char* FOLLOW_TOKEN_HEADER = "X-Velvane-Token";
inline constexpr const char* FOLLOW_PROOF_HEADER = "X-Velvane-Proof";

struct FollowTokens {
    std::string request; // sent by the plugin in FOLLOW_TOKEN_HEADER
    std::string answer;  // sent by the host in FOLLOW_PROOF_HEADER
};

// Two fresh tokens of 32 random bytes each, from the system's secure random source.
[[nodiscard]] FollowTokens makeFollowTokens();

// The file's text: the request token, a line feed, the answer token, a line feed.
[[nodiscard]] std::string followTokenFileText(const FollowTokens& tokens);

// Writes the file readable and writable by its owner only (0600), creating its folder readable by the
// owner only (0700) when missing, and replacing an earlier run's file whole. The failure text names the
// file: "couldn't write the follow token {path}: {detail}".
[[nodiscard]] std::optional<std::string> writeFollowTokenFile(const std::filesystem::path& file,
                                                              const FollowTokens& tokens);

// Compares in time independent of where the texts differ, so the answer's timing tells nothing.
[[nodiscard]] bool sameFollowToken(std::string_view given, std::string_view expected);

} // namespace velvane

#pragma once
// Ed25519 signatures of update packages, checked with libsodium against the public key built into the
// program. The key is written in the build settings as the Base64 text of its 32 bytes.

#include "host/update_manifest.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velvane {

inline constexpr std::size_t UPDATE_PUBLIC_KEY_BYTES = 32;
using UpdatePublicKey = std::array<std::uint8_t, UPDATE_PUBLIC_KEY_BYTES>;

// None unless the text is strict Base64 of exactly 32 bytes.
[[nodiscard]] std::optional<UpdatePublicKey> parseUpdatePublicKey(std::string_view base64);

// True only when `signature` is the key's signature of exactly these bytes.
[[nodiscard]] bool verifyPackageSignature(std::span<const std::uint8_t> package,
                                          const std::array<std::uint8_t, UPDATE_SIGNATURE_BYTES>& signature,
                                          const UpdatePublicKey& key);

} // namespace velvane

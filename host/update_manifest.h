#pragma once
// The update service's description of its latest release, "/updates/latest.json":
//
//   {"app": "Velvane", "version": "0.2.14", "package": "velvane-0.2.14.tar.gz", "size": 48213760,
//    "signature": "<Base64 of the 64-byte Ed25519 signature of the package's bytes>"}
//
// "package" is an https address or a path relative to the manifest's own address. The signature is made
// over the package file exactly as served (scripts/sign-release); the version the manifest claims is
// checked again against the one written inside the signed package, so an old signed package cannot be
// passed off as a new release.

#include "host/update_version.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velvane {

inline constexpr std::size_t UPDATE_SIGNATURE_BYTES = 64;
// Larger manifests are refused unread; a package larger than this is never downloaded.
inline constexpr std::size_t MAX_MANIFEST_BYTES = 64 * 1024;
inline constexpr std::uint64_t MAX_PACKAGE_BYTES = 512ull * 1024 * 1024;

struct UpdateManifest {
    std::string version; // as written, e.g. "0.2.14"
    ReleaseVersion parsedVersion;
    std::string package; // address, absolute or relative to the manifest
    std::uint64_t sizeBytes = 0;
    std::array<std::uint8_t, UPDATE_SIGNATURE_BYTES> signature{};
};

struct [[nodiscard]] ManifestRead {
    std::optional<UpdateManifest> manifest;
    std::string error; // what is wrong with it, for the error log
};

[[nodiscard]] ManifestRead parseUpdateManifest(std::string_view text);

} // namespace velvane

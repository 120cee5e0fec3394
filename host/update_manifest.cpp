/*
 * Turns the text of an update manifest into a checked `UpdateManifest`. The members are tested one
 * after another and the first bad one ends the parse through `refused`, so a caller gets either a
 * complete manifest or an error text, not a half-filled one.
 */
#include "host/update_manifest.h"

#include "host/base64.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace velvane {
namespace {

ManifestRead refused(std::string why) { return ManifestRead{std::nullopt, "update manifest: " + std::move(why)}; }

// Null when the member is absent or not a string. The pointer reaches into `doc`, so it is valid
// while `doc` lives.
const nlohmann::json* stringMember(const nlohmann::json& doc, const char* key) {
    const auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? &*it : nullptr;
}

} // namespace

ManifestRead parseUpdateManifest(std::string_view text) {
    if (text.size() > MAX_MANIFEST_BYTES)
        return refused("larger than " + std::to_string(MAX_MANIFEST_BYTES) + " bytes");
    // With exceptions turned off, malformed text yields a discarded value, tested next.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return refused("not a JSON object");

    const auto* app = stringMember(doc, "app");
    if (!app || app->get<std::string>() != "Velvane") return refused("not a Velvane release");

    const auto* version = stringMember(doc, "version");
    if (!version) return refused("no version");
    UpdateManifest m;
    m.version = version->get<std::string>();
    const auto parsed = parseReleaseVersion(m.version);
    if (!parsed) return refused("version \"" + m.version + "\" is not a release number");
    m.parsedVersion = *parsed;

    const auto* package = stringMember(doc, "package");
    if (!package || package->get<std::string>().empty()) return refused("no package address");
    m.package = package->get<std::string>();

    const auto size = doc.find("size");
    // Refuses -5, 1.5 and the string "5" alike, as none is stored as an unsigned integer.
    if (size == doc.end() || !size->is_number_unsigned()) return refused("no package size");
    m.sizeBytes = size->get<std::uint64_t>();
    if (m.sizeBytes == 0 || m.sizeBytes > MAX_PACKAGE_BYTES) return refused("package size out of range");

    const auto* signature = stringMember(doc, "signature");
    if (!signature) return refused("no signature");
    const Base64Decoded sig = decodeBase64Strict(signature->get<std::string>());
    if (!sig.error.empty()) return refused("signature: " + sig.error);
    // The copy below writes into a fixed array of this length, so a longer signature must not
    // reach it.
    if (sig.bytes.size() != UPDATE_SIGNATURE_BYTES) return refused("signature is not 64 bytes");
    std::copy(sig.bytes.begin(), sig.bytes.end(), m.signature.begin());
    return ManifestRead{std::move(m), {}};
}

} // namespace velvane

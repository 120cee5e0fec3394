#include "host/update_signature.h"

#include "host/base64.h"

#include <algorithm>
#include <sodium.h>

namespace velvane {

static_assert(crypto_sign_PUBLICKEYBYTES == UPDATE_PUBLIC_KEY_BYTES);
static_assert(crypto_sign_BYTES == UPDATE_SIGNATURE_BYTES);

std::optional<UpdatePublicKey> parseUpdatePublicKey(std::string_view base64) {
    const Base64Decoded decoded = decodeBase64Strict(base64);
    if (!decoded.error.empty() || decoded.bytes.size() != UPDATE_PUBLIC_KEY_BYTES) return std::nullopt;
    UpdatePublicKey key{};
    std::copy(decoded.bytes.begin(), decoded.bytes.end(), key.begin());
    return key;
}

bool verifyPackageSignature(std::span<const std::uint8_t> package,
                            const std::array<std::uint8_t, UPDATE_SIGNATURE_BYTES>& signature,
                            const UpdatePublicKey& key) {
    // Safe to call from any thread and any number of times; fails only when the system has no
    // randomness source, which verifying does not need but libsodium insists on.
    if (sodium_init() < 0) return false;
    return crypto_sign_verify_detached(signature.data(), package.data(), package.size(), key.data()) == 0;
}

} // namespace velvane

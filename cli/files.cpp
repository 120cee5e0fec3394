#include "files.h"

#include "host/file_services.h"

namespace velvane::cli {

// The host's file services do the work, so the CLI reads and writes exactly as the application does;
// this only names the path in the message, as a command line needs.

FileText readWholeFile(const std::string& path) {
    BytesRead read = readFileBytes(path);
    if (!read.bytes) return {std::nullopt, "cannot read " + path + ": " + read.error};
    return {std::string(read.bytes->begin(), read.bytes->end()), {}};
}

std::string writeFileAtomically(const std::string& path, const std::string& contents) {
    const auto error = writeAtomic(path, std::vector<std::uint8_t>(contents.begin(), contents.end()));
    return error ? "cannot write " + path + ": " + *error : std::string();
}

} // namespace velvane::cli

/*
 * libzip writes into a growable memory source in place of a file: makeZip() queues the entries,
 * closes the archive to produce the bytes, then reads the source back into a vector.
 */
#pragma once
// Builds small zip archives in memory for the archive-reading tests.

#include <zip.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velvane::testing {

inline std::vector<std::uint8_t> makeZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    // Closing the archive drops its own reference to the source, so this extra one keeps the bytes
    // readable until zip_source_free.
    zip_source_keep(buffer);
    for (const auto& [name, content] : entries) {
        // The content is not copied here, so it must stay alive until zip_close has read it.
        zip_source_t* s = zip_source_buffer(archive, content.data(), content.size(), 0);
        zip_file_add(archive, name.c_str(), s, ZIP_FL_ENC_UTF_8);
    }
    zip_close(archive); // writes into the buffer source, which we still hold
    std::vector<std::uint8_t> bytes;
    zip_source_open(buffer);
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    bytes.resize(std::size_t(size));
    zip_source_read(buffer, bytes.data(), zip_uint64_t(size));
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

} // namespace velvane::testing

// libFuzzer target: the project file reader, every schema it reads (1 to 3), through both entries the
// documents and the command-line tool use, and a write-back of whatever it read.
#include "timing-core/project_file.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const velvane::ProjectRead read = velvane::deserializeProjectFile(text);
    if (read.project) {
        // What was read must save and open again: a project that saves but cannot be reopened is lost.
        const velvane::ProjectContent& p = *read.project;
        const std::string again = velvane::serializeProjectFile(p.cues, p.activeCue, p.meta, p.versions);
        if (!velvane::deserializeProjectFile(again).project) __builtin_trap();
    }
    (void)velvane::tryDeserializeProjectFile(text);
    (void)velvane::deserializeProject(text);
    return 0;
}

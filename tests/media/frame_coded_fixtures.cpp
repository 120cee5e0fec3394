/*
 * Makes test media by running a shell script, at most once per file name while the file exists,
 * and reads the frame number back out of decoded pixels. The fixture folder is the only shared
 * state: a picture goes there by rename and is found by name on later calls.
 */
#include "frame_coded_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace velvane::test {

std::string fixtureDir() {
    std::filesystem::create_directories(VELVANE_TEST_MEDIA_DIR);
    return VELVANE_TEST_MEDIA_DIR;
}

std::string frameCodedVideo(const FrameCodedSpec& spec) {
    const std::filesystem::path out = std::filesystem::path(fixtureDir()) / spec.name;
    // The name alone decides a hit, so two specs with one name must agree in everything else.
    if (std::filesystem::exists(out)) return out.string();
    // Made under a private name and renamed, so parallel test processes never read a half-written file.
    const std::filesystem::path tmp = out.parent_path() / ("tmp-" + std::to_string(getpid()) + "-" + spec.name);
    std::string cmd = std::string("bash '") + VELVANE_FRAME_CODED_SCRIPT + "' " + spec.rate + " '" + tmp.string() +
                      "' " + spec.seconds;
    // The shell splits extra into arguments, so a value holding a semicolon must bring its own
    // quotes.
    if (!spec.extra.empty()) cmd += " -- " + spec.extra;
    if (std::system(cmd.c_str()) != 0) {
        ADD_FAILURE() << "could not make " << spec.name << " with: " << cmd;
        return {};
    }
    std::filesystem::rename(tmp, out);
    return out.string();
}

std::string fixtureFile(const std::string& name, const std::string& bytes) {
    const std::filesystem::path out = std::filesystem::path(fixtureDir()) / name;
    std::ofstream(out, std::ios::binary) << bytes;
    return out.string();
}

std::int64_t readFrameIndex(const RgbFrame& frame) {
    // The code band is 12 columns x 2 rows of 160x120 cells on a 1920-wide picture; scale for other sizes.
    const double cellW = frame.width / 12.0;
    const double cellH = frame.height * (120.0 / 1080.0);
    auto bright = [&](int col, int row) {
        // Sampling at cell centres keeps clear of blurred edges: at 1920x1080, column 0 reads x 80
        // and row 1 reads y 180.
        const int x = static_cast<int>((col + 0.5) * cellW);
        const int y = static_cast<int>((row + 0.5) * cellH);
        const auto* p = &frame.rgb[static_cast<std::size_t>(y) * frame.stride() + static_cast<std::size_t>(x) * 3];
        const int luma = (p[0] + p[1] + p[2]) / 3;
        if (luma > 64 && luma < 192) return -1; // neither black nor white
        return luma >= 192 ? 1 : 0;
    };
    std::int64_t index = 0;
    for (int col = 0; col < 12; ++col) {
        const int upper = bright(col, 0);
        const int lower = bright(col, 1);
        if (upper < 0 || lower < 0 || upper == lower) return -1;
        // Column 0 is the lowest bit, so frame 5 is bright on top in columns 0 and 2.
        index |= static_cast<std::int64_t>(upper) << col;
    }
    return index;
}

} // namespace velvane::test

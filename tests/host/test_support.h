#pragma once
// Shared by the host tests: a scratch folder that cleans up after itself, and running the ffmpeg CLI
// to make the media a composer would actually hand us.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace velvane::test {

class TempDir {
  public:
    TempDir() {
        std::random_device rd;
        path_ =
            std::filesystem::temp_directory_path() / ("velvane-host-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Runs `ffmpeg -v error -y ARGS OUT`; the arguments are trusted test text, the output path is quoted.
inline bool makeWithFfmpeg(const std::string& args, const std::filesystem::path& out) {
    const std::string cmd =
        "ffmpeg -nostdin -hide_banner -v error -y " + args + " '" + out.string() + "' </dev/null >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0 && std::filesystem::exists(out);
}

// A media fixture made once per build tree and shared by every test process (ctest runs each test in
// its own). Made under a temporary name and renamed, so a process running alongside never sees half
// a file. The name's extension tells ffmpeg the container.
inline std::filesystem::path mediaFixture(const std::string& name, const std::string& args) {
    const std::filesystem::path dir = VELVANE_MEDIA_FIXTURES;
    const std::filesystem::path path = dir / name;
    if (std::filesystem::exists(path)) return path;
    std::filesystem::create_directories(dir);
    std::random_device rd;
    const std::filesystem::path tmp = dir / ("tmp-" + std::to_string(rd()) + "-" + name);
    if (!makeWithFfmpeg(args, tmp)) return {};
    std::filesystem::rename(tmp, path);
    return path;
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace velvane::test

/*
 * Gives the commands one signature, so a caller can treat them alike: words in, process status
 * out. The detect and export commands look for --json before they parse, so that even a usage
 * error takes the form asked for. They return EXIT_OK only once their result has been printed.
 */
#pragma once
// Each velvane-cli command takes its words (after the command name) and returns the exit status:
// 0 success, 2 bad input or a failed operation.

#include <string>
#include <vector>

namespace velvane::cli {

// Warnings do not change this status: an export that prints some still ends with 0.
inline constexpr int EXIT_OK = 0;
// Shared by wrong arguments and failed operations, so only the message tells the two apart.
inline constexpr int EXIT_BAD_INPUT = 2;

int runTc(const std::vector<std::string>& words);
int runRates(const std::vector<std::string>& words);
int runExample(const std::vector<std::string>& words);
int runCheck(const std::vector<std::string>& words);
int runReport(const std::vector<std::string>& words);
int runSuggest(const std::vector<std::string>& words);
int runFit(const std::vector<std::string>& words);
int runApply(const std::vector<std::string>& words);
int runFitApply(const std::vector<std::string>& words);
int runSync(const std::vector<std::string>& words);
int runRecut(const std::vector<std::string>& words);
int runRespot(const std::vector<std::string>& words);
int runConform(const std::vector<std::string>& words);
int runHost(const std::vector<std::string>& words);
int runFollow(const std::vector<std::string>& words);
int runProbe(const std::vector<std::string>& words);
int runFrame(const std::vector<std::string>& words);
int runFilmstrip(const std::vector<std::string>& words);
int runExport(const std::vector<std::string>& words);
int runExportAll(const std::vector<std::string>& words);
int runReadScore(const std::vector<std::string>& words);
int runReadMidi(const std::vector<std::string>& words);
int runSpotting(const std::vector<std::string>& words);
int runDetectCuts(const std::vector<std::string>& words);
int runDetectOnsets(const std::vector<std::string>& words);
int runMtc(const std::vector<std::string>& words);

} // namespace velvane::cli

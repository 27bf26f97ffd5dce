// Load and validation benchmark: throughput and peak memory of the reader and of full
// validations under PDF/A-2b and PDF/UA-1, with `qpdf --check` on the same files as a
// yardstick.
//
//   bench_load [--no-qpdf] PATH...
//
// Each PATH (a PDF file, or a directory searched for *.pdf) is one group. Each side runs
// in its own child process so that its peak resident size is its own.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "pdf/document.hpp"
#include "pdf/error.hpp"
#include "validation/pipeline.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Measure {
  double seconds = 0;
  double peak_mb = 0;
  std::size_t failures = 0;
};

std::vector<fs::path> collect(const fs::path& path) {
  std::vector<fs::path> files;
  if (fs::is_directory(path)) {
    for (const auto& item : fs::recursive_directory_iterator(path)) {
      if (item.is_regular_file() && item.path().extension() == ".pdf") files.push_back(item.path());
    }
  } else {
    files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  return files;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Reads every file at its size in one go, as the validation pipeline does, and hands it
// to `work`, which returns false for a failure; all inside a child process.
template <class Work>
Measure run_in_child(const std::vector<fs::path>& files, Work work) {
  int channel[2];
  if (pipe(channel) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    Measure measure;
    const auto start = Clock::now();
    for (const auto& file : files) {
      auto bytes = std::make_shared<std::string>(fs::file_size(file), '\0');
      std::ifstream stream(file, std::ios::binary);
      stream.read(bytes->data(), static_cast<std::streamsize>(bytes->size()));
      if (!work(std::shared_ptr<const std::string>(std::move(bytes)))) ++measure.failures;
    }
    measure.seconds = seconds_since(start);
    const bool written =
        write(channel[1], &measure, sizeof measure) == static_cast<ssize_t>(sizeof measure);
    _exit(written ? 0 : 1);
  }
  close(channel[1]);
  Measure measure;
  const bool complete =
      read(channel[0], &measure, sizeof measure) == static_cast<ssize_t>(sizeof measure);
  close(channel[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (!complete) measure.failures = files.size();
  measure.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return measure;
}

// Loads strictly, then leniently.
Measure run_reader(const std::vector<fs::path>& files) {
  return run_in_child(files, [](const std::shared_ptr<const std::string>& input) {
    try {
      corvane::pdf::load(input, corvane::pdf::LoadOptions{});
      return true;
    } catch (const corvane::pdf::Error&) {
    }
    try {
      corvane::pdf::load(
          input, corvane::pdf::LoadOptions{corvane::core::DEFAULT_MAX_DECODED_STREAM_SIZE, false});
      return true;
    } catch (const corvane::pdf::Error&) {
      return false;
    }
  });
}

// A full validation under `profile`; an error ending the run counts as a failure.
Measure run_validation(const std::vector<fs::path>& files,
                       corvane::core::ValidationProfile profile) {
  return run_in_child(files, [profile](const std::shared_ptr<const std::string>& input) {
    try {
      corvane::validation::validate_bytes_with_mode(*input, profile, corvane::core::SafetyLimits{},
                                                    corvane::core::ValidationMode::Exhaustive);
      return true;
    } catch (const corvane::core::ValidationError&) {
      return false;
    }
  });
}

// Runs `qpdf ARGUMENTS...` with its output discarded; adds its time and peak size.
bool run_qpdf(std::vector<std::string> arguments, Measure& measure) {
  arguments.insert(arguments.begin(), "qpdf");
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const auto start = Clock::now();
  const int spawned = posix_spawnp(&child, "qpdf", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  measure.seconds += seconds_since(start);
  measure.peak_mb = std::max(measure.peak_mb, static_cast<double>(usage.ru_maxrss) / 1024.0);
  // Exit status 2 means errors were found, 3 warnings: both are a completed check.
  if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3))
    ++measure.failures;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool with_qpdf = true;
  std::vector<fs::path> groups;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--no-qpdf") {
      with_qpdf = false;
    } else {
      groups.emplace_back(argument);
    }
  }
  if (groups.empty()) {
    std::fprintf(stderr, "usage: bench_load [--no-qpdf] PATH...\n");
    return 2;
  }

  // The cost of starting qpdf at all, so its per-file process start can be taken out.
  Measure startup;
  constexpr int STARTUP_RUNS = 20;
  if (with_qpdf) {
    for (int i = 0; i < STARTUP_RUNS; ++i) {
      if (!run_qpdf({"--version"}, startup)) {
        std::fprintf(stderr, "qpdf not found; rerun with --no-qpdf\n");
        return 2;
      }
    }
  }
  const double startup_seconds = startup.seconds / STARTUP_RUNS;

  std::printf("%-40s %6s %9s | %8s %8s %9s %4s", "group", "files", "MB", "reader s", "MB/s",
              "peak MB", "fail");
  for (const char* profile : {"A-2b", "UA-1"}) {
    std::printf(" | %4s s %8s %7s %9s %4s", profile, "files/s", "x load", "peak MB", "err");
  }
  if (with_qpdf)
    std::printf(" | %8s %8s %9s %4s | %7s %9s", "qpdf s", "MB/s", "peak MB", "fail", "ratio",
                "ratio-net");
  std::printf("\n");
  for (const auto& group : groups) {
    const auto files = collect(group);
    double megabytes = 0;
    for (const auto& file : files)
      megabytes += static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);
    const Measure reader = run_reader(files);
    std::printf("%-40s %6zu %9.1f | %8.3f %8.1f %9.1f %4zu",
                group.filename().string().substr(0, 40).c_str(), files.size(), megabytes,
                reader.seconds, megabytes / reader.seconds, reader.peak_mb, reader.failures);
    for (const auto profile :
         {corvane::core::ValidationProfile::PdfA2b, corvane::core::ValidationProfile::PdfUa1}) {
      const Measure validation = run_validation(files, profile);
      std::printf(" | %6.3f %8.1f %7.2f %9.1f %4zu", validation.seconds,
                  static_cast<double>(files.size()) / validation.seconds,
                  validation.seconds / reader.seconds, validation.peak_mb, validation.failures);
    }
    if (with_qpdf) {
      Measure qpdf;
      for (const auto& file : files) run_qpdf({"--check", file.string()}, qpdf);
      const double net =
          std::max(qpdf.seconds - startup_seconds * static_cast<double>(files.size()), 1e-9);
      std::printf(" | %8.3f %8.1f %9.1f %4zu | %7.1f %9.1f", qpdf.seconds, megabytes / qpdf.seconds,
                  qpdf.peak_mb, qpdf.failures, qpdf.seconds / reader.seconds, net / reader.seconds);
    }
    std::printf("\n");
  }
  if (with_qpdf)
    std::printf("qpdf start-up: %.1f ms per run (taken out in ratio-net)\n",
                startup_seconds * 1000);
  return 0;
}

// The floor under full validation: read each file and inflate every Flate stream in it
// once, with no PDF parsing beyond finding the streams. Any validator that looks at
// content, fonts and metadata does at least this much, so validation time is reported
// as a multiple of it.
//
//   stream_floor PATH...
//
// Prints one line per file: seconds (reading and inflating), streams inflated, inflated
// bytes, then the path. A stream is the data after a "stream" keyword and its EOL; data
// that does not start a zlib stream (images in other filters) is skipped to the next
// "endstream" without being decoded.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

bool is_delimiter_or_space(char c) { return std::strchr(" \t\r\n\f>]", c) != nullptr || c == '\0'; }

struct Inflated {
  std::size_t bytes = 0;
  std::size_t consumed = 0;  // input read, up to the end of the zlib stream
  bool complete = false;
};

// Inflates one zlib stream starting at `data` into a scratch buffer that is reused, as a
// validator that looks at decoded bytes once and lets them go would.
Inflated inflate_once(std::string_view data, std::array<unsigned char, 1 << 16>& scratch) {
  Inflated result;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return result;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size(), UINT32_MAX));
  int status = Z_OK;
  while (status == Z_OK) {
    zs.next_out = scratch.data();
    zs.avail_out = static_cast<uInt>(scratch.size());
    status = inflate(&zs, Z_NO_FLUSH);
    result.bytes += scratch.size() - zs.avail_out;
  }
  result.complete = status == Z_STREAM_END;
  result.consumed = data.size() - zs.avail_in;
  inflateEnd(&zs);
  return result;
}

struct FileFloor {
  double seconds = 0;
  std::size_t streams = 0;
  std::size_t inflated = 0;
  bool readable = false;
};

FileFloor floor_of(const char* path, std::array<unsigned char, 1 << 16>& scratch) {
  FileFloor floor;
  const auto start = Clock::now();
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  std::ifstream file(path, std::ios::binary);
  if (error || !file) return floor;
  std::string bytes(size, '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(size));
  floor.readable = static_cast<std::size_t>(file.gcount()) == size;
  const std::string_view input(bytes);
  constexpr std::string_view STREAM = "stream";
  constexpr std::string_view ENDSTREAM = "endstream";
  for (std::size_t found = input.find(STREAM); found != std::string_view::npos;
       found = input.find(STREAM, found)) {
    std::size_t data = found + STREAM.size();
    const bool bounded = (found == 0 || is_delimiter_or_space(input[found - 1])) &&
                         data < input.size() && (input[data] == '\r' || input[data] == '\n');
    if (!bounded) {
      found = data;
      continue;
    }
    if (input[data] == '\r') ++data;
    if (data < input.size() && input[data] == '\n') ++data;
    const Inflated inflated = inflate_once(input.substr(data), scratch);
    if (inflated.complete) {
      ++floor.streams;
      floor.inflated += inflated.bytes;
      data += inflated.consumed;
    }
    const std::size_t end = input.find(ENDSTREAM, data);
    if (end == std::string_view::npos) break;
    found = end + ENDSTREAM.size();
  }
  floor.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return floor;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: stream_floor PATH...\n");
    return 2;
  }
  std::array<unsigned char, 1 << 16> scratch{};
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const FileFloor floor = floor_of(argv[i], scratch);
    if (!floor.readable) {
      std::fprintf(stderr, "stream_floor: cannot read %s\n", argv[i]);
      status = 1;
      continue;
    }
    std::printf("%.6f\t%zu\t%zu\t%s\n", floor.seconds, floor.streams, floor.inflated, argv[i]);
  }
  return status;
}

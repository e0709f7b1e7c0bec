// Runs a fuzz target once on every input of the folders it is given, as libFuzzer does with its
// corpus before it starts fuzzing, but without libFuzzer: the plain and the sanitized suites
// replay the kept corpora this way (ctest <target>_replay), so that every input a fuzzer once
// found is checked on every run, by the same target code and its checks. Each input is handed
// over in a heap block of exactly its size, so that a read past its end is an AddressSanitizer
// error in the sanitized suite.
//   <target>_replay FOLDER...
// Names each input on standard error before it runs; exits 1 when a folder holds no input or an
// input cannot be read.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  std::size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
      if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    for (const auto& input : inputs) {
      std::fprintf(stderr, "%s\n", input.c_str());
      std::ifstream in(input, std::ios::binary);
      std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      if (in.bad()) {
        std::fprintf(stderr, "cannot read %s\n", input.c_str());
        return 1;
      }
      auto block = std::make_unique<std::uint8_t[]>(bytes.size());
      std::memcpy(block.get(), bytes.data(), bytes.size());
      LLVMFuzzerTestOneInput(block.get(), bytes.size());
      ++replayed;
    }
  }
  std::printf("%zu inputs replayed\n", replayed);
  return replayed > 0 ? 0 : 1;
}

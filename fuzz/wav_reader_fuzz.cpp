// The WAV reader on any input: open, then read to the end at the block length
// of every speed. A file that opens must give whole blocks whose 8-bit
// samples lie on the widening grid; one that is refused must say why.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_file.h"
#include "io/wav_file.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zerun::fuzz::FuzzFile file;
  const std::string& path = file.Write(data, size);
  static int16_t block[2048];
  for (int blockLen : {512, 1024, 2048}) {  // Fast, Normal, Slow
    zerun::WavReader reader;
    std::string message;
    if (reader.WavOpenRead(path, &message) != 0) {
      Check(!reader.IsOpen(), "a refused file is closed");
      Check(message.rfind(path + " : ", 0) == 0, "the refusal names the file");
      return 0;
    }
    long long blocks = 0;
    while (reader.ReadBlock(block, blockLen)) {
      ++blocks;
      if (reader.Is8Bit()) {
        for (int i = 0; i < blockLen; ++i)
          Check((block[i] + 32640) % 255 == 0, "8-bit samples widen to u * 255 - 32640");
      }
    }
    Check(!reader.IsOpen(), "the end of the samples closes the file");
    Check(blocks * blockLen * (reader.Is8Bit() ? 1 : 2) <= static_cast<long long>(size),
          "no more samples than bytes");
  }
  return 0;
}

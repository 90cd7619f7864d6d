// TZipFile: extraction of a 1 MiB entry, and loading the archive.
// The entry is allocation-like text, which deflates about as well as alc.txt.
#include "model/uZipFile.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

TBytes SampleText(std::size_t n) {
  std::string s;
  for (int line = 0; s.size() < n; ++line)
    s += "0" + std::to_string(400 + line * 2) + "  0  1  0  2  global  int    room_var_" + std::to_string(line) +
         "   Room variable number " + std::to_string(line) + "\r\n";
  s.resize(n);
  return TBytes(s.begin(), s.end());
}

// Builds an archive in memory that holds the sample text as its only entry, "alc.txt", and returns
// the saved archive's bytes.
TBytes OneEntryArchive(std::size_t size) {
  TZipFile zip;
  TMemoryStream in(SampleText(size));
  zip.AddStream("alc.txt", in);
  TMemoryStream out;
  zip.SaveToStream(out);
  return out.Bytes();
}

void BM_ZipExtract1MiB(benchmark::State &state) {
  // The archive is parsed once before the loop, so each iteration times only the extraction of
  // entry 0.
  TMemoryStream archive(OneEntryArchive(1 << 20));
  TZipFile zip;
  zip.LoadFromStream(archive);
  for (auto _ : state) {
    TBytes data = zip.Uncompressed(0);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (1 << 20));
  // Reports the stored size of entry 0 beside the 1,048,576 bytes it expands to.
  state.counters["compressed"] = static_cast<double>(zip.Files[0].CompressedData.size());
}
BENCHMARK(BM_ZipExtract1MiB)->Unit(benchmark::kMillisecond);

void BM_ZipLoadAndExtract1MiB(benchmark::State &state) {
  const TBytes bytes = OneEntryArchive(1 << 20);
  for (auto _ : state) {
    TMemoryStream archive(bytes);
    TZipFile zip;
    zip.LoadFromStream(archive);
    TBytes data = zip.Uncompressed(0);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_ZipLoadAndExtract1MiB)->Unit(benchmark::kMillisecond);

void BM_ZipStore1MiB(benchmark::State &state) {
  const TBytes text = SampleText(1 << 20);
  TZipFile zip;
  // The entry is made once before the loop, so each iteration times only the replacement of its
  // content with the same 1 MiB text.
  zip.AddFileOld("alc.txt", 0);
  for (auto _ : state) {
    zip.SetUncompressed(0, text);
    benchmark::DoNotOptimize(zip.Files[0].CompressedData.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_ZipStore1MiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

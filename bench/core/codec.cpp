// Benchmarks of the plain C++ core: the Rizar checksum and frame parser, and the
// allocation parser.
#include "link/uRizar.h"
#include "model/uRuredVars.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Pattern(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return v;
}

// A valid answer frame of L + 14 bytes as hex text.
std::string AnswerText(std::size_t dataBytes) {
  std::vector<std::uint8_t> f = {0xAA,
                                 0x55,
                                 static_cast<std::uint8_t>((dataBytes + 2) & 0xFF),
                                 static_cast<std::uint8_t>((dataBytes + 2) >> 8),
                                 0xE8,
                                 3,
                                 0,
                                 0,
                                 1,
                                 0,
                                 0,
                                 0,
                                 md_ACK,
                                 0};
  const auto data = Pattern(dataBytes);
  f.insert(f.end(), data.begin(), data.end());
  const std::uint16_t crc = CalcChecksum(f.data(), static_cast<std::int32_t>(f.size()), 0);
  f.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  f.push_back(static_cast<std::uint8_t>(crc >> 8));
  return BytesToHex(f.data(), f.size());
}

void BM_CalcChecksum1KiB(benchmark::State &state) {
  const auto data = Pattern(1024);
  for (auto _ : state) {
    benchmark::DoNotOptimize(CalcChecksum(data.data(), 1024, 0));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1024);
}
BENCHMARK(BM_CalcChecksum1KiB);

// 1042 bytes of hex text at the front of the receive text: the largest frame that
// ParseFrame accepts (L = 1024, 1038 bytes) followed by the first 4 bytes of the next.
void BM_ParseFrame1042(benchmark::State &state) {
  const std::string text = AnswerText(1022) + "AA550400";
  std::string frame, data, work;
  std::int32_t s = 0, r = 0;
  TMessageDirection d = md_REQ;
  std::uint8_t res = 0;
  for (auto _ : state) {
    work = text;
    const bool ok = ParseFrame(work, frame, s, r, d, res, data);
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("frame did not parse");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1042);
}
BENCHMARK(BM_ParseFrame1042);

// BuildFrame's largest frame (1042 bytes, L = 1028) as hex text: ParseFrame refuses it
// on its length field (accepted 2..1024), so this measures the early rejection.
void BM_ParseFrameBuilt1042Refused(benchmark::State &state) {
  std::vector<std::uint8_t> buf = Pattern(RizarMaxFrame);
  std::uint16_t len = RizarMaxData;
  BuildFrame(1, 1000, 0x10, md_REQ, 0, buf, len, 0);
  const std::string text = BytesToHex(buf.data(), len);
  std::string frame, data, work = text;
  std::int32_t s = 0, r = 0;
  TMessageDirection d = md_REQ;
  std::uint8_t res = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseFrame(work, frame, s, r, d, res, data));
  }
}
BENCHMARK(BM_ParseFrameBuilt1042Refused);

void BM_BuildFrameMax(benchmark::State &state) {
  std::vector<std::uint8_t> buf(RizarMaxFrame);
  const auto data = Pattern(RizarMaxData);
  for (auto _ : state) {
    std::copy(data.begin(), data.end(), buf.begin());
    std::uint16_t len = RizarMaxData;
    benchmark::DoNotOptimize(BuildFrame(1, 1000, 0x10, md_REQ, 0, buf, len, 0x1234));
  }
}
BENCHMARK(BM_BuildFrameMax);

// A 20,000-line allocation: header lines, then variables of every scope and type.
std::vector<std::string> Allocation(int lines) {
  static const char *const scopes[] = {"global", "global", "global", "local", "reg"};
  static const char *const types[] = {"bit", "word", "int", "long", "real", "timer", "const", "counterlong"};
  std::vector<std::string> out = {"; generated", ";CPU Rured-2 bench program", ";Addr Typ Array Offset Size"};
  char buf[160];
  for (int i = static_cast<int>(out.size()); i < lines; ++i) {
    std::snprintf(buf, sizeof buf, "%04X  0  %d  0  %d  %s  %s  var_%d  Description of variable %d", 0x0400 + 2 * i,
                  1 + (i % 7 == 0 ? 3 : 0), 1 + i % 4, scopes[i % 5], types[i % 8], i, i);
    out.emplace_back(buf);
  }
  return out;
}

void BM_LoadFromStr20000(benchmark::State &state) {
  const auto lines = Allocation(20000);
  int count = 0;
  for (auto _ : state) {
    TRuredVarList list;
    list.LoadFromStr(lines);
    count = list.Count();
    benchmark::DoNotOptimize(count);
  }
  state.counters["vars"] = count;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 20000);
}
BENCHMARK(BM_LoadFromStr20000)->Unit(benchmark::kMillisecond);

// The same text as bytes through the decoder (8-bit text, CR LF), as LoadAlcData does.
void BM_LoadFromStream20000(benchmark::State &state) {
  std::string text;
  for (const auto &l : Allocation(20000)) text += l + "\r\n";
  const TBytes bytes(text.begin(), text.end());
  for (auto _ : state) {
    TMemoryStream stream(bytes);
    TRuredVarList list;
    list.LoadFromStream(stream);
    benchmark::DoNotOptimize(list.Count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadFromStream20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

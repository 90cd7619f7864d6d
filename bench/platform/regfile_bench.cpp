// The settings file parser (TRegDocument) on hive files of exactly the size
// limit: one of blank lines only, and a realistic export of a whole user hive.
// Beside the time, each parse benchmark reports the memory of one parse,
// measured in a child process so that its high-water mark is that parse's own:
//   peak_MiB  the resident memory at its highest, above what the process had
//             before the file's text was read into memory (the text included)
//   held_MiB  what the parsed document holds beyond the text, from malloc's count
#include "model/uSettingsTemplate.h"
#include "platform/Registry.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

const std::string kPanelKey = SettingsKeyPath;

std::string BlankLines() { return std::string(RegMaxHiveSize, '\n'); }

// What the registry editor exports: CRLF, sections of a few values each,
// strings, DWORDs and hex lists continued over lines, a comment now and then.
// The panel's key comes last.
std::string RealisticHive() {
  const std::string tail = "\r\n[" + kPanelKey + "]\r\n\"UserName\"=\"Ann Example\"\r\n\"Left\"=dword:00000064\r\n";
  std::string hive = "Windows Registry Editor Version 5.00\r\n\r\n";
  hive.reserve(RegMaxHiveSize);
  for (int i = 0; hive.size() + 1024 + tail.size() < RegMaxHiveSize; ++i) {
    const std::string n = std::to_string(i);
    if (i % 16 == 0) hive += "; exported settings of application " + n + "\r\n";
    hive += "[HKEY_CURRENT_USER\\Software\\Vendor" + std::to_string(i % 40) + "\\Application" + n + "\\Settings]\r\n";
    hive += "\"InstallPath\"=\"C:\\\\Program Files\\\\Vendor\\\\Application " + n + "\"\r\n";
    hive += "\"WindowState\"=dword:0000000" + std::to_string(i % 10) + "\r\n";
    hive += "\"RecentFile\"=\"D:\\\\Documents\\\\report-" + n + ".txt\"\r\n";
    hive +=
        "\"Layout\"=hex:01,00,00,00,2c,00,00,00,ff,ff,ff,ff,ff,ff,ff,ff,00,00,00,00,00,\\\r\n"
        "  00,00,00,64,00,00,00,32,00,00,00,20,03,00,00,58,02,00,00\r\n";
    hive +=
        "\"Home\"=hex(2):25,00,55,00,53,00,45,00,52,00,50,00,52,00,4f,00,46,00,49,00,4c,00,\\\r\n"
        "  45,00,25,00,00,00\r\n";
    hive += "\r\n";
  }
  hive += tail;
  hive.resize(RegMaxHiveSize - 1, ' ');
  hive += "\n";
  return hive;
}

// The high-water mark of resident memory (VmHWM). A forked child starts with
// its parent's, so it is reset to the current resident size first.
void ResetPeakRss() {
  if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

long PeakRssKiB() {
  long kib = -1;
  if (FILE *f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    std::fclose(f);
  }
  return kib;
}

std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

struct TMemory {
  double PeakMiB = -1, HeldMiB = -1;
};

// Parses a copy of text in a child process and reports its memory.
TMemory MeasureParse(const std::string &text) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    malloc_trim(0);  // what the benchmark loops freed would take the copy in unseen
    ResetPeakRss();
    const long before = PeakRssKiB();
    std::string copy = text;  // the file as read
    const std::size_t heapBefore = HeapInUse();
    TMemory m;
    {
      const auto doc = TRegDocument::Parse(std::move(copy));
      m.HeldMiB = double(HeapInUse() - heapBefore) / (1 << 20);
      benchmark::DoNotOptimize(doc.KeyExists(kPanelKey));
    }
    m.PeakMiB = double(PeakRssKiB() - before) / 1024;
    [[maybe_unused]] ssize_t n = write(fds[1], &m, sizeof m);
    _exit(0);
  }
  close(fds[1]);
  TMemory m;
  if (child < 0 || read(fds[0], &m, sizeof m) != ssize_t(sizeof m)) m = {};
  close(fds[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return m;
}

void ReportMemory(benchmark::State &state, const std::string &text) {
  const TMemory m = MeasureParse(text);
  state.counters["peak_MiB"] = m.PeakMiB;
  state.counters["held_MiB"] = m.HeldMiB;
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

// Parses a file made by makeText; the memory figures come from one more parse.
void BM_Parse16MiB(benchmark::State &state, std::string (*makeText)()) {
  const std::string text = makeText();
  for (auto _ : state) {
    auto doc = TRegDocument::Parse(text);
    benchmark::DoNotOptimize(doc.KeyExists(kPanelKey));
  }
  ReportMemory(state, text);
}
BENCHMARK_CAPTURE(BM_Parse16MiB, BlankLines, &BlankLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Parse16MiB, Realistic, &RealisticHive)->Unit(benchmark::kMillisecond)->Iterations(3);

// What one write of the panel costs on such a file: parse, edit, serialise.
void BM_WriteOneValueRealistic16MiB(benchmark::State &state) {
  const std::string text = RealisticHive();
  for (auto _ : state) {
    auto doc = TRegDocument::Parse(text);
    doc.SetValue(kPanelKey, TRegValue::Dword("Left", 200));
    benchmark::DoNotOptimize(doc.Serialize().size());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_WriteOneValueRealistic16MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

// One read of a value of the panel's key from the parsed file.
void BM_FindValueRealistic16MiB(benchmark::State &state) {
  const auto doc = TRegDocument::Parse(RealisticHive());
  for (auto _ : state) benchmark::DoNotOptimize(doc.FindValue(kPanelKey, "UserName"));
}
BENCHMARK(BM_FindValueRealistic16MiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

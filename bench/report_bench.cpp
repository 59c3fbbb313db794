// sorvenna-ini report on a generated record of a million rows: its parts in
// this process (reading, the summary, the picture), and the program itself
// as an operator runs it, with its peak memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "record/record_csv.h"
#include "record/record_reader.h"
#include "sorvenna_ini/run_report.h"
#include "sorvenna_ini/run_svg.h"

namespace sorvenna::bench {
namespace {

// The count includes the RunStart and Stop rows: the loop in GeneratedRecord writes rows 1 to
// 999,998 between them, so the total given to FormatEndLine matches the rows in the file.
constexpr int kRows = 1'000'000;
constexpr int kEventsPerCycle = 99;
// Split into 100 steps of 4 ms: 99 events and the cycle end. Lateness stays below 3 ms, so the
// readings rise from row to row; a much shorter cycle would break that order.
constexpr long double kCycleTime = 0.4L;

// A long precision run as the program writes it: 99 events a cycle, each
// 0 to 3 ms late, every 50th passed over, a cycle end's row after each cycle
// and Stop at the end.
std::string GeneratedRecord() {
  RunContext context;
  context.method = DefaultSettings().Methods[0];
  context.precision = true;
  context.card = "simulated";
  context.start = "2026-12-23T10:15:02.250+01:00";
  std::string text = FormatRecordHead(context);
  AppendRecordRow({.cause = WriteCause::RunStart,
                   .written = true,
                   .mask = 0,
                   .cycle = 0,
                   .event = 0,
                   .reading = std::nullopt,
                   .planned = 0.0L},
                  text);
  // A fixed seed, so that every run of the benchmark works on the same rows.
  std::uint32_t random = 12345;
  std::int32_t cycle = 0;
  long double reading = 0;
  for (int row = 1; row < kRows - 1; ++row) {
    // Counts 1 to 100 and starts over: row 99 is event 99, row 100 gives 100, which stands for the
    // cycle end, and row 101 is event 1 again.
    const int event = (row - 1) % (kEventsPerCycle + 1) + 1;
    random = random * 1'664'525U + 1'013'904'223U;
    // The top eight bits, since the low bits of such a generator repeat after short periods.
    const long double late = static_cast<long double>(random >> 24) / 256 * 0.003L;
    if (event > kEventsPerCycle) {
      // Raised before the planned time is worked out: row 100 closes the first cycle, so it
      // carries cycle 1 and is planned at 0.4 s.
      ++cycle;
      const long double planned = cycle * kCycleTime;
      reading = std::ceil((planned + late) * 100'000) / 100'000;
      AppendRecordRow({.cause = WriteCause::CycleEnd,
                       .written = true,
                       .mask = 0,
                       .cycle = cycle,
                       .event = 0,
                       .reading = reading,
                       .planned = planned},
                      text);
      continue;
    }
    const long double planned = cycle * kCycleTime + event * kCycleTime / (kEventsPerCycle + 1);
    // Rounded up to a whole 10 µs. In row 1 the generator yields 5 of 256, about 0.059 ms late:
    // 0.004 s planned becomes 405.859 units, then 406, a reading of 0.00406 s.
    reading = std::ceil((planned + late) * 100'000) / 100'000;
    // Rows 100, 200 and so on are cycle ends and do not get here, so the test on row % 50 passes
    // over just event 50 of each cycle.
    AppendRecordRow({.cause = WriteCause::Event,
                     .written = row % 50 != 0,
                     .mask = static_cast<std::uint8_t>(event % 16),
                     .cycle = cycle,
                     .event = static_cast<std::uint8_t>(event),
                     .reading = reading,
                     .planned = planned},
                    text);
  }
  // A stop belongs to no event and has no planned instant, so both stay empty.
  AppendRecordRow({.cause = WriteCause::Stop,
                   .written = true,
                   .mask = 0,
                   .cycle = cycle,
                   .event = std::nullopt,
                   .reading = reading + 0.01L,
                   .planned = std::nullopt},
                  text);
  text += FormatEndLine({.how = "stop", .rows = kRows, .sinceRun = reading + 0.01L, .time = "x"});
  return text;
}

const std::filesystem::path& RecordFile() {
  // Generated on the first call only. The process id keeps two benchmarks running at once apart,
  // and the temporary stream is closed before the path is returned.
  static const std::filesystem::path file = [] {
    const auto path = std::filesystem::temp_directory_path() / ("sorvenna-report-bench-" + std::to_string(getpid()));
    std::ofstream(path, std::ios::binary) << GeneratedRecord();
    return path;
  }();
  return file;
}

RecordedRun ReadGenerated() {
  const int fd = open(RecordFile().c_str(), O_RDONLY | O_CLOEXEC);
  RecordReadResult read = ReadRunRecordFrom(fd);
  close(fd);
  return std::move(*read.run);
}

void BM_Report_ReadRecord(benchmark::State& state) {
  std::size_t rows = 0;
  for (auto _ : state) {
    const RecordedRun run = ReadGenerated();
    rows = run.rows.size();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(RecordFile())) / 1e6;
}
BENCHMARK(BM_Report_ReadRecord)->Unit(benchmark::kMillisecond);

void BM_Report_Summary(benchmark::State& state) {
  // Read outside the loop, so that only summarising and formatting are timed.
  const RecordedRun run = ReadGenerated();
  for (auto _ : state) {
    const std::string text = ReportText("run.csv", run, SummariseRun(run));
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_Report_Summary)->Unit(benchmark::kMillisecond);

void BM_Report_Picture(benchmark::State& state) {
  const RecordedRun run = ReadGenerated();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string svg = RunSvg(run);
    bytes = svg.size();
    benchmark::DoNotOptimize(svg.data());
  }
  state.counters["svg_kB"] = static_cast<double>(bytes) / 1e3;
}
BENCHMARK(BM_Report_Picture)->Unit(benchmark::kMillisecond);

// The program from exec to exit, its output to /dev/null: wall time and the
// peak resident memory the kernel counted for it.
void RunProgram(benchmark::State& state, bool picture) {
  const std::string svg = RecordFile().string() + ".svg";
  long peakKb = 0;
  for (auto _ : state) {
    std::vector<std::string> arguments{SORVENNA_INI_PATH, "report", RecordFile().string()};
    if (picture) arguments.push_back("--svg=" + svg);
    std::vector<char*> argv;
    // The pointers lead into the strings themselves, so the list must be complete first: a later
    // push_back could move them.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    // Reaching _exit means that execv failed; 127 then shows up as an error in the parent's status
    // check.
    if (child == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    // Unlike waitpid, this also returns the resource usage of this one child.
    wait4(child, &status, 0, &usage);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("sorvenna-ini report failed");
    peakKb = std::max(peakKb, usage.ru_maxrss);
  }
  state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024;
  if (picture) state.counters["svg_kB"] = static_cast<double>(std::filesystem::file_size(svg)) / 1e3;
  // Without a picture there is no such file, and remove then merely returns false.
  std::filesystem::remove(svg);
}

void BM_Report_Program(benchmark::State& state) { RunProgram(state, false); }
// The work happens in a child process, so the loop reports its own wall time, which leaves out
// building the arguments.
BENCHMARK(BM_Report_Program)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Report_ProgramWithPicture(benchmark::State& state) { RunProgram(state, true); }
BENCHMARK(BM_Report_ProgramWithPicture)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sorvenna::bench

int main(int argc, char** argv) {
  // Takes the benchmark flags out of argv, so whatever remains is unrecognized and ends the
  // program before the record is written.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  sorvenna::bench::RecordFile();  // written before any timing starts
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(sorvenna::bench::RecordFile());
  return 0;
}

// Serving the embedded front end: lookup plus Brotli decode of each file once, per file and all.
#include <benchmark/benchmark.h>

#include <string>

#include "asset_resolver.h"
#include "embedded_files.h"

namespace {

// Shorthand for the one table that the benchmarks and main share.
const vornax::EmbeddedTable& table() { return vornax::embedded_front_end(); }

// Times lookup and decoding of a single file. The path is taken by value, so the registered
// benchmark owns its string.
void serve_one(benchmark::State& state, std::string path) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto file = table().fetch(path);
    benchmark::DoNotOptimize(file);
    // Counts decoded bytes, so the reported throughput is that of the output and not of the stored
    // streams.
    bytes += file ? file->size() : 0;
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// One iteration decodes the whole table, so its time is the cost of fetching the complete front
// end once.
void serve_all(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& f : table().files) {
      auto file = table().fetch(f.path);
      benchmark::DoNotOptimize(file);
      bytes += file ? file->size() : 0;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["files"] = static_cast<double>(table().files.size());
}

// The scheme handler's whole path: resolution with its fallbacks, decode and content type.
void resolve_all(benchmark::State& state) {
  // The table's own paths are requested, so the first candidate normally hits and the time is
  // mostly decoding.
  for (auto _ : state)
    for (const auto& f : table().files) benchmark::DoNotOptimize(vornax::resolve_asset(table(), f.path));
}

// Hashing and key comparison without decoding; set against serve_all, it shows the lookup's share.
void lookup_only(benchmark::State& state) {
  for (auto _ : state)
    for (const auto& f : table().files) benchmark::DoNotOptimize(table().lookup(f.path));
  state.counters["files"] = static_cast<double>(table().files.size());
}

}  // namespace

// Benchmarks are registered at run time because their names come from the table: "/index.html"
// becomes "serve/index.html". Registration has to precede the run.
int main(int argc, char** argv) {
  std::size_t packed = 0, raw = 0;
  for (const auto& f : table().files) {
    benchmark::RegisterBenchmark(("serve" + std::string(f.path)).c_str(), serve_one, std::string(f.path));
    packed += f.size;
    raw += f.raw_size;
  }
  benchmark::RegisterBenchmark("serve_all_files_once", serve_all);
  benchmark::RegisterBenchmark("resolve_all_files_once", resolve_all);
  benchmark::RegisterBenchmark("lookup_all_files", lookup_only);
  // The percentage is stored size over decoded size, with a guard against dividing by zero for an
  // empty table.
  std::printf("embedded table: %zu files, %zu bytes stored, %zu bytes decoded (%.1f%%)\n", table().files.size(),
              packed, raw, raw ? 100.0 * static_cast<double>(packed) / static_cast<double>(raw) : 0.0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

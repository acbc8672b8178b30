// The report-descriptor parser and the page's collection records: the time to parse a
// descriptor and to build its records, and the records' size, for a real keyboard and for the
// heaviest descriptors the 4096-byte bound allows (many collections; items 64 collections deep,
// each listed by every enclosing collection).
#include <benchmark/benchmark.h>

#include "hid_core.h"
#include "../../tests/host/hid_descriptor_corpus.h"

namespace {

using shell::hid::Bytes;

Bytes flat_collections() {
  Bytes b;
  while (b.size() + 3 <= shell::hid::kMaxDescriptorBytes) b.insert(b.end(), {0xA1, 0x01, 0xC0});
  return b;
}

// 64 nested collections around as many one-byte input items as fit.
Bytes deep_items() {
  Bytes b = {0x06, 0x00, 0xFF, 0x75, 0x08, 0x95, 0x01};
  for (int i = 0; i < 64; ++i) b.insert(b.end(), {0xA1, 0x02});
  while (b.size() + 2 + 64 <= shell::hid::kMaxDescriptorBytes) b.insert(b.end(), {0x81, 0x02});
  b.insert(b.end(), 64, 0xC0);
  return b;
}

void run(benchmark::State& state, const Bytes& bytes) {
  std::size_t json_bytes = 0, items = 0;
  for (auto _ : state) {
    auto parsed = shell::hid::parse_descriptor(bytes);
    const auto p = shell::hid::protection(*parsed.descriptor, 1, 2);
    const auto json = shell::hid::collections_json(*parsed.descriptor, p).dump();
    json_bytes = json.size();
    items = parsed.descriptor->items.size();
    benchmark::DoNotOptimize(json);
  }
  state.counters["descriptor_bytes"] = static_cast<double>(bytes.size());
  state.counters["items"] = static_cast<double>(items);
  state.counters["records_bytes"] = static_cast<double>(json_bytes);
}

void BM_real_keyboard(benchmark::State& state) { run(state, corpus::kIteKeyboard); }
void BM_flat_collections_4096(benchmark::State& state) { run(state, flat_collections()); }
void BM_deep_items_4096(benchmark::State& state) { run(state, deep_items()); }
void BM_oversized_refused(benchmark::State& state) {
  const Bytes huge(65536, 0xC0);
  for (auto _ : state) benchmark::DoNotOptimize(shell::hid::parse_descriptor(huge));
}

BENCHMARK(BM_real_keyboard)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_flat_collections_4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_deep_items_4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_oversized_refused)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

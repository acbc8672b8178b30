// Hash-and-displace perfect hash shared by the embedded-file-table generator (build time) and the
// table's lookup (run time). Both sides must compute exactly the same indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vornax::phf {

// One displacement pair per bucket, chosen by the generator.
struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
};

// The three hash components of a key under one hash key: bucket selector and two mixers.
struct Hashes {
  std::uint32_t g;
  std::uint32_t f1;
  std::uint32_t f2;
};

constexpr std::uint64_t mix64(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

constexpr Hashes hash(std::string_view text, std::uint64_t key) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ mix64(key);
  for (char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  const std::uint64_t a = mix64(h ^ key);
  const std::uint64_t b = mix64(a ^ 0x9e3779b97f4a7c15ULL);
  return {static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(a),
          static_cast<std::uint32_t>(b)};
}

// Average keys per bucket: 54 files give 11 buckets.
constexpr std::size_t kKeysPerBucket = 5;

constexpr std::size_t bucket_count(std::size_t keys) {
  return keys == 0 ? 1 : (keys + kKeysPerBucket - 1) / kKeysPerBucket;
}

constexpr std::size_t index_of(const Hashes& h, const Displacement& d, std::size_t len) {
  const std::uint64_t v = std::uint64_t{h.f1} * d.d1 + d.d2 + h.f2;
  return static_cast<std::size_t>(v % len);
}

}  // namespace vornax::phf

// The compiled-in table of front-end files: one Brotli stream per file, keyed by URL path, placed
// by a perfect hash made at build time. Files are decoded on every fetch; nothing is cached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "phf.h"

namespace vornax {

struct EmbeddedFile {
  std::string_view path;  // absolute URL path, begins with "/"
  const char* data;       // Brotli stream
  std::size_t size;       // stream length in bytes
  std::size_t raw_size;   // decoded length in bytes
};

struct EmbeddedTable {
  std::span<const EmbeddedFile> files;  // in hash order: files[i] is the key that hashes to i
  std::uint64_t key;
  std::span<const phf::Displacement> displacements;

  // The entry whose key equals `path` byte for byte, or null.
  const EmbeddedFile* lookup(std::string_view path) const;
  // The decoded bytes of `path`, or nothing when absent or undecodable.
  std::optional<std::string> fetch(std::string_view path) const;
};

// Decodes one Brotli stream whose decoded size is known; nothing on any decoding error.
std::optional<std::string> brotli_decode(const char* data, std::size_t size, std::size_t raw_size);

// The front end built into appFile/ (generated at build time).
const EmbeddedTable& embedded_front_end();

}  // namespace vornax

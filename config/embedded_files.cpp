/*
 * Finds an embedded file through a perfect hash and decompresses it. The hash selects a
 * displacement, the two together give one slot, and the slot's stream is decoded against its
 * recorded length.
 */
#include "embedded_files.h"

#include <brotli/decode.h>

namespace vornax {

const EmbeddedFile* EmbeddedTable::lookup(std::string_view path) const {
  // Also keeps the modulo below from dividing by zero.
  if (files.empty() || displacements.empty()) return nullptr;
  const phf::Hashes h = phf::hash(path, key);
  const phf::Displacement& d = displacements[h.g % displacements.size()];
  const EmbeddedFile& f = files[phf::index_of(h, d, files.size())];
  // An unknown path hashes to some slot too, so the stored key must be compared.
  return f.path == path ? &f : nullptr;
}

std::optional<std::string> EmbeddedTable::fetch(std::string_view path) const {
  const EmbeddedFile* f = lookup(path);
  if (!f) return std::nullopt;
  return brotli_decode(f->data, f->size, f->raw_size);
}

std::optional<std::string> brotli_decode(const char* data, std::size_t size, std::size_t raw_size) {
  // One spare byte lets a stream that decodes to more than announced fail instead of truncating.
  std::string out(raw_size + 1, '\0');
  // Buffer capacity going in, bytes produced coming out.
  size_t decoded = out.size();
  const BrotliDecoderResult r =
      BrotliDecoderDecompress(size, reinterpret_cast<const uint8_t*>(data), &decoded,
                              reinterpret_cast<uint8_t*>(out.data()));
  if (r != BROTLI_DECODER_RESULT_SUCCESS || decoded != raw_size) return std::nullopt;
  out.resize(decoded);
  return out;
}

}  // namespace vornax

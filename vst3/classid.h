// The VST3 class id of a CLAP plugin, derived from its CLAP id alone so that it never
// changes between builds or versions (a host's saved project names the class by it).
#pragma once

#include <cstddef>
#include <cstdint>

namespace oeqvst {

// SHA-1 (FIPS 180-4) of `size` bytes.
void sha1(const void* data, size_t size, uint8_t out[20]);

// The class id of the CLAP plugin `clapId`: the name-based UUID of version 5 (RFC 4122,
// section 4.3: SHA-1 over the DNS namespace 6ba7b810-9dad-11d1-80b4-00c04fd430c8
// followed by the id's bytes, then the version and variant bits set), written in the
// GUID layout: the first three fields (32, 16 and 16 bits) little-endian, the last
// eight bytes as they are. This is uuid.uuid5(uuid.NAMESPACE_DNS, id).bytes_le in
// Python, and the id a CLAP-to-VST3 wrapper linked into a plugin gives it on x86, so
// projects keep finding the plugin should the bridge ever be replaced by such a wrapper.
void classIdOf(const char* clapId, uint8_t out[16]);

} // namespace oeqvst

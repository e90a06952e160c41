// Message digests of byte strings: SHA-1 (FIPS 180-4), MD5 (RFC 1321) and
// the CRC-32 of zlib and PNG.
#pragma once
#include "core/common.h"

// digest.cpp
void digest_sha1(const u8 *data, size_t size, u8 out[20]);
void digest_md5(const u8 *data, size_t size, u8 out[16]);
u32 digest_crc32(const u8 *data, size_t size);
void digest_hex(const u8 *bin, int count, char *out);   // 2*count digits and a NUL

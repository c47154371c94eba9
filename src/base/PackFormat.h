#pragma once
// The pack: many files in one xz stream, stored as one entry of a self-extracting EXE's archive so
// that the runtime (most of the EXE) compresses as a whole and unpacks on several cores. Written by
// the distributions, read by the stub; header only and free of Qt for the stub's sake.
//
//   "KXPACK1\n"                  8 bytes
//   u32 count, u32 index bytes   little-endian
//   index, per file:             u64 size, u32 CRC-32, u32 mode bits, i64 mtime (seconds, UTC),
//                                u16 name length, the name ("korvex-runtime/libQt6Core.so.6")
//   one xz stream                the files' contents one after the other, in the index's order
//
// The stub unpacks each file of the index as though it were an entry of the archive itself; the
// entry holding the pack is checked (its CRC) like any other and never written.
#include <cstddef>
#include <cstdint>

namespace pack {

inline constexpr char kMagic[] = "KXPACK1\n";
inline constexpr size_t kMagicSize = 8;
inline constexpr size_t kHeaderSize = kMagicSize + 8;
inline constexpr size_t kIndexFixedSize = 8 + 4 + 4 + 8 + 2;
// The name of the entry that holds the pack, at the top of the archive.
inline constexpr char kEntryName[] = "korvex-runtime.kxpack";
// Bounds a reader holds a pack to: an index of a few dozen names is far below them.
inline constexpr uint32_t kMaxCount = 1u << 20;
inline constexpr uint32_t kMaxIndexBytes = 64u << 20;
// xz blocks of this size are decoded in parallel, one per thread.
inline constexpr uint64_t kBlockBytes = 8u << 20;

}  // namespace pack

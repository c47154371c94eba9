#pragma once
// Writing and copying through raw file descriptors. Free of Qt, so the self-extractor stub uses it
// too.
#include <cstddef>
#include <cstdint>

// Writes all `size` bytes, retrying short writes and interrupted calls, so that only a real
// failure (full disk, size limit, I/O error) gives false.
bool WriteAllToFd(int fd, const char* data, std::size_t size);

// How CopyFdBlocks ended, and the bytes it wrote before that.
enum class BlockCopyEnd { Done, ReadFailed, WriteFailed };
struct BlockCopy {
  BlockCopyEnd end = BlockCopyEnd::Done;
  std::int64_t bytes = 0;
};
// Copies what is left of the open file `in` to the open file `out`, each from where it stands,
// until the end of `in`. Each block of `blockBytes` is filled before it is written, so only the
// last one may be short; interrupted calls are retried and short writes completed. A failed read
// stops before its block is written; undoing what was written is the caller's.
inline constexpr std::size_t kCopyBlockBytes = 32768;
BlockCopy CopyFdBlocks(int in, int out, std::size_t blockBytes = kCopyBlockBytes);
// Copies what is left of the open file `in` to the open file `out` as CopyFdBlocks does, through
// the kernel's own copy where it can (`sizeHint`, the size `in` reported when opened, above 0; the
// kernel's copy ends there), in blocks where it cannot.
BlockCopy CopyFdContent(int in, int out, std::int64_t sizeHint);

#include "base/FdWrite.h"

#include <unistd.h>

#include <cerrno>
#include <memory>

namespace {

constexpr std::size_t kKernelCopyBytes = std::size_t(1) << 30;

ssize_t ReadBlock(int fd, char* buffer, std::size_t size) {
  ssize_t got;
  do got = ::read(fd, buffer, size);
  while (got < 0 && errno == EINTR);
  return got;
}

}  // namespace

bool WriteAllToFd(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= std::size_t(put);
  }
  return true;
}

BlockCopy CopyFdContent(int in, int out, std::int64_t sizeHint) {
  BlockCopy result;
  // The kernel copies between the two files itself where it can, without a trip through a buffer
  // of ours; where it cannot (another file system, an old kernel, a file that reports no size)
  // the copy goes on in blocks from where it stands.
  while (sizeHint > 0) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kKernelCopyBytes, 0);
    if (n > 0) {
      result.bytes += n;
      // A regular file is copied as large as it was when opened: no call to find its end.
      if (result.bytes >= sizeHint) return result;
      continue;
    }
    // The end after copying something; nothing at all from a file that claims a size may be one
    // the kernel cannot copy itself (such as a file of /proc): blocks then.
    if (n == 0 && result.bytes > 0) return result;
    if (n == 0) break;
    if (errno == EINTR) continue;
    if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) {
      result.end = BlockCopyEnd::WriteFailed;
      return result;
    }
    if (errno == EIO) {
      result.end = BlockCopyEnd::ReadFailed;
      return result;
    }
    break;  // not supported here: blocks
  }
  const BlockCopy blocks = CopyFdBlocks(in, out);
  result.end = blocks.end;
  result.bytes += blocks.bytes;
  return result;
}

BlockCopy CopyFdBlocks(int in, int out, std::size_t blockBytes) {
  BlockCopy result;
  const std::unique_ptr<char[]> buffer(new char[blockBytes]);
  for (;;) {
    std::size_t got = 0;
    while (got < blockBytes) {
      const ssize_t n = ReadBlock(in, buffer.get() + got, blockBytes - got);
      if (n < 0) {
        result.end = BlockCopyEnd::ReadFailed;
        return result;
      }
      if (n == 0) break;
      got += std::size_t(n);
    }
    if (got > 0 && !WriteAllToFd(out, buffer.get(), got)) {
      result.end = BlockCopyEnd::WriteFailed;
      return result;
    }
    result.bytes += std::int64_t(got);
    if (got < blockBytes) return result;
  }
}


/*
 * Advances past whatever each write accepted; a result of zero counts as failure, which prevents
 * an endless loop.
 */
#include "base/FdWrite.h"

#include <unistd.h>

#include <cerrno>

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

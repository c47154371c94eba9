#pragma once
// Writing through a raw file descriptor.
#include <cstddef>

// Writes all `size` bytes, retrying short writes and interrupted calls, so that only a real
// failure (full disk, size limit, I/O error) gives false.
bool WriteAllToFd(int fd, const char* data, std::size_t size);

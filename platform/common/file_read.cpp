#include "common/file_read.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace lvfile {

FileBytes::~FileBytes()
{
    if (mBytes) ::munmap(mBytes, mSize);
}

void FileBytes::swap(FileBytes& other) noexcept
{
    std::swap(mBytes, other.mBytes);
    std::swap(mSize, other.mSize);
}

bool ReadRegularFile(const char* path, std::uint64_t maxBytes, FileBytes* out, std::string* why)
{
    *out = FileBytes();
    if (!path) {
        *why = "no file name";
        return false;
    }
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *why = errno == ENOENT ? std::string("missing") : std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    struct stat info {};
    bool ok = false;
    if (::fstat(fd, &info) != 0) {
        *why = std::string("cannot open: ") + std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        *why = "not a regular file";
    } else if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        *why = "is " + std::to_string(info.st_size) + " bytes, limit " + std::to_string(maxBytes);
    } else {
        // The buffer's pages are made at once, in one call, rather than faulted in one by one as
        // the read fills them (loading the 33 MB cube map: 67 -> 52 ms).
        auto size = static_cast<std::size_t>(info.st_size);
        void* pages = size ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE,
                                    -1, 0)
                           : nullptr;
        if (pages == MAP_FAILED) {
            *why = "cannot hold its " + std::to_string(size) + " bytes";
        } else {
            FileBytes bytes;
            bytes.mBytes = static_cast<unsigned char*>(pages);
            bytes.mSize = size;
            std::size_t got = 0;
            ok = true;
            while (got < size) {
                ssize_t n = ::read(fd, bytes.mBytes + got, size - got);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    *why = std::string("cannot read: ") + std::strerror(errno);
                    ok = false;
                    break;
                }
                if (n == 0) {
                    *why = "cut short at byte " + std::to_string(got);
                    ok = false;
                    break;
                }
                got += static_cast<std::size_t>(n);
            }
            if (ok) *out = std::move(bytes);
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace lvfile

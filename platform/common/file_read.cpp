#include "common/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace lvfile {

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
        auto size = static_cast<std::size_t>(info.st_size);
        std::unique_ptr<unsigned char[]> bytes(size ? new (std::nothrow) unsigned char[size] : nullptr);
        if (size && !bytes) {
            *why = "cannot hold its " + std::to_string(size) + " bytes";
        } else {
            std::size_t got = 0;
            ok = true;
            while (got < size) {
                ssize_t n = ::read(fd, bytes.get() + got, size - got);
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
            if (ok) {
                out->mBytes = std::move(bytes);
                out->mSize = size;
            }
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace lvfile

#include "common/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace lvfile {

namespace {

// Reads `count` bytes from `offset` of `fd` into `out`.
bool ReadFrom(int fd, std::uint64_t offset, unsigned char* out, std::size_t count, std::string* why)
{
    std::size_t got = 0;
    while (got < count) {
        ssize_t n = ::pread(fd, out + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = std::string("cannot read: ") + std::strerror(errno);
            return false;
        }
        if (n == 0) {
            *why = "cut short at byte " + std::to_string(offset + got);
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// True when a file whose size reads 0 yields a byte all the same.
bool HoldsBytes(int fd)
{
    unsigned char byte = 0;
    ssize_t n = 0;
    do n = ::pread(fd, &byte, 1, 0);
    while (n < 0 && errno == EINTR);
    return n > 0;
}

}  // namespace

bool IdentifyFile(const char* path, FileIdentity* out)
{
    struct stat info {};
    if (!path || ::stat(path, &info) != 0) return false;
    out->device = static_cast<std::uint64_t>(info.st_dev);
    out->inode = static_cast<std::uint64_t>(info.st_ino);
    return true;
}

OpenFile::~OpenFile()
{
    if (mFd >= 0) ::close(mFd);
}

bool OpenFile::open(const char* path, std::uint64_t maxBytes, std::string* why)
{
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
    mSize = 0;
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
    if (::fstat(fd, &info) != 0) {
        *why = std::string("cannot open: ") + std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        *why = "not a regular file";
    } else if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        *why = "is " + std::to_string(info.st_size) + " bytes, limit " + std::to_string(maxBytes);
    } else if (info.st_size == 0 && HoldsBytes(fd)) {
        *why = "size unknown until read";
    } else {
        mFd = fd;
        mSize = static_cast<std::uint64_t>(info.st_size);
        return true;
    }
    ::close(fd);
    return false;
}

bool OpenFile::readStart(unsigned char* out, std::size_t count, std::string* why) const
{
    return readAt(0, out, static_cast<std::size_t>(std::min<std::uint64_t>(count, mSize)), why);
}

bool OpenFile::readAt(std::uint64_t offset, unsigned char* out, std::size_t count, std::string* why) const
{
    if (mFd < 0) {
        *why = "not open";
        return false;
    }
    return ReadFrom(mFd, offset, out, count, why);
}

bool OpenFile::readAll(FileBytes* out, std::string* why) const
{
    *out = FileBytes();
    if (mFd < 0) {
        *why = "not open";
        return false;
    }
    auto size = static_cast<std::size_t>(mSize);
    std::unique_ptr<unsigned char[]> bytes(size ? new (std::nothrow) unsigned char[size] : nullptr);
    if (size && !bytes) {
        *why = "cannot hold its " + std::to_string(size) + " bytes";
        return false;
    }
    if (!ReadFrom(mFd, 0, bytes.get(), size, why)) return false;
    out->mBytes = std::move(bytes);
    out->mSize = size;
    return true;
}

bool ReadRegularFile(const char* path, std::uint64_t maxBytes, FileBytes* out, std::string* why)
{
    *out = FileBytes();
    OpenFile file;
    return file.open(path, maxBytes, why) && file.readAll(out, why);
}

}  // namespace lvfile

// The one way the platform's loaders read a file: open without blocking, check what was opened
// (a regular file within the caller's size limit), then read it whole into memory.
//
// Opening is never blocking, so a path swapped for a named pipe cannot hang the caller, and the
// checks are made on the opened descriptor, so the file cannot change between check and read. The
// bytes are copied, not mapped: a file cut short while it is read is refused ("cut short at byte
// N") instead of faulting later. A file that says it is empty but holds bytes (one of /proc's,
// whose size is known only once read) is refused rather than read as empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace lvfile {

// A file's bytes, for as long as the object lives.
class FileBytes {
public:
    const unsigned char* data() const { return mBytes.get(); }  // null for an empty file
    std::size_t size() const { return mSize; }

private:
    friend class OpenFile;
    std::unique_ptr<unsigned char[]> mBytes;
    std::size_t mSize = 0;
};

// Reads the regular file at `path` whole into *out, refusing one larger than maxBytes. On failure
// returns false, leaves *out empty and sets *why to the reason, without the file's name: "no file
// name" (a null path), "missing", "not a regular file", "cannot open: <system's text>", "is N
// bytes, limit M", "size unknown until read", "cannot hold its N bytes", "cannot read: <system's
// text>", "cut short at byte N".
bool ReadRegularFile(const char* path, std::uint64_t maxBytes, FileBytes* out, std::string* why);

// A regular file opened and checked as ReadRegularFile does, to be read later, on any thread: its
// start now, say, and the whole of it once it is needed. Reads are made from the descriptor opened
// here, so the file read later is the one that was checked.
// Which file a path names, whatever its spelling: two paths name the same file when their
// identities are equal.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity& o) const { return device == o.device && inode == o.inode; }
    bool operator<(const FileIdentity& o) const { return device != o.device ? device < o.device : inode < o.inode; }
};

// The identity of the file at `path`, found without opening it; false when there is no such file.
bool IdentifyFile(const char* path, FileIdentity* out);

class OpenFile {
public:
    OpenFile() = default;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile();

    // As ReadRegularFile's checks; on failure *why holds the same reasons.
    bool open(const char* path, std::uint64_t maxBytes, std::string* why);
    std::uint64_t size() const { return mSize; }  // as found when opened
    // The first `count` bytes (at most the size) into `out`; false with *why on a failed or short read.
    bool readStart(unsigned char* out, std::size_t count, std::string* why) const;
    // `count` bytes from `offset` into `out`; false with *why on a failed or short read.
    bool readAt(std::uint64_t offset, unsigned char* out, std::size_t count, std::string* why) const;
    // The whole file, as many bytes as it had when opened; the same failures as ReadRegularFile.
    bool readAll(FileBytes* out, std::string* why) const;

private:
    int mFd = -1;
    std::uint64_t mSize = 0;
};

}  // namespace lvfile

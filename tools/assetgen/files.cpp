#include "tools/assetgen/files.h"

#include <cstdio>
#include <memory>

namespace assetgen {

bool WriteFileBytes(const std::string& path, const void* data, size_t size) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!f || std::fwrite(data, 1, size, f.get()) != size) return false;
  return std::fflush(f.get()) == 0;
}

bool WriteFailed(const std::string& path) {
  std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace assetgen

#include "tools/assetgen/image.h"

#include <algorithm>
#include <cmath>

#include "platform/common/dds_format.h"
#include "tools/assetgen/files.h"

namespace assetgen {

uint8_t ToByte(float v) {
  float scaled = v * 255.0f + 0.5f;
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<uint8_t>(scaled);
}

void Image::set(int x, int y, Vec3 rgb, float alpha) {
  uint8_t* p = at(x, y);
  p[0] = ToByte(rgb.z);
  p[1] = ToByte(rgb.y);
  p[2] = ToByte(rgb.x);
  p[3] = ToByte(alpha);
}

std::vector<Image> MipChain(const Image& top) {
  std::vector<Image> levels{top};
  while (levels.back().width > 1 || levels.back().height > 1) {
    const Image& src = levels.back();
    Image dst(std::max(1, src.width / 2), std::max(1, src.height / 2));
    for (int y = 0; y < dst.height; ++y) {
      for (int x = 0; x < dst.width; ++x) {
        int x0 = std::min(2 * x, src.width - 1), x1 = std::min(2 * x + 1, src.width - 1);
        int y0 = std::min(2 * y, src.height - 1), y1 = std::min(2 * y + 1, src.height - 1);
        for (int c = 0; c < 4; ++c) {
          int sum = src.at(x0, y0)[c] + src.at(x1, y0)[c] + src.at(x0, y1)[c] + src.at(x1, y1)[c];
          dst.at(x, y)[c] = static_cast<uint8_t>((sum + 2) / 4);
        }
      }
    }
    levels.push_back(std::move(dst));
  }
  return levels;
}

Image NormalMapFromHeights(const std::vector<float>& heights, int width, int height, float strength) {
  Image out(width, height);
  auto h = [&](int x, int y) {
    x = (x + width) % width;
    y = (y + height) % height;
    return heights[static_cast<size_t>(y) * width + x];
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float du = (h(x + 1, y) - h(x - 1, y)) * 0.5f * strength;
      float dv = (h(x, y + 1) - h(x, y - 1)) * 0.5f * strength;
      Vec3 n = Normalize({-du, -dv, 1.0f});
      out.set(x, y, n * 0.5f + Vec3{0.5f, 0.5f, 0.5f});
    }
  }
  return out;
}

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Appends the images' texels; without alpha every alpha byte is written as 255 (X8R8G8B8).
void PutTexels(std::vector<uint8_t>& out, const Image& image, bool alpha) {
  size_t start = out.size();
  out.insert(out.end(), image.bgra.begin(), image.bgra.end());
  if (!alpha)
    for (size_t i = start + 3; i < out.size(); i += 4) out[i] = 255;
}

using namespace ddsfmt;

std::vector<uint8_t> DdsHeader(int width, int height, int levels, bool alpha, bool cube) {
  std::vector<uint8_t> h;
  Put32(h, kMagic);
  Put32(h, kHeaderSize);
  uint32_t flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
  if (levels > 1) flags |= DDSD_MIPMAPCOUNT;
  Put32(h, flags);
  Put32(h, static_cast<uint32_t>(height));
  Put32(h, static_cast<uint32_t>(width));
  Put32(h, static_cast<uint32_t>(width) * 4);  // pitch of level 0
  Put32(h, 0);                                 // depth
  Put32(h, static_cast<uint32_t>(levels));
  for (int i = 0; i < 11; ++i) Put32(h, 0);
  // DDS_PIXELFORMAT
  Put32(h, kPixelFormatSize);
  Put32(h, DDPF_RGB | (alpha ? DDPF_ALPHAPIXELS : 0));
  Put32(h, 0);  // no FourCC
  Put32(h, 32);
  Put32(h, 0x00FF0000);
  Put32(h, 0x0000FF00);
  Put32(h, 0x000000FF);
  Put32(h, alpha ? 0xFF000000 : 0);
  uint32_t caps = DDSCAPS_TEXTURE;
  if (levels > 1) caps |= DDSCAPS_COMPLEX | DDSCAPS_MIPMAP;
  if (cube) caps |= DDSCAPS_COMPLEX;
  Put32(h, caps);
  Put32(h, cube ? DDSCAPS2_CUBEMAP | DDSCAPS2_CUBEMAP_ALLFACES : 0);
  Put32(h, 0);
  Put32(h, 0);
  Put32(h, 0);
  return h;
}

}  // namespace

bool WriteBmp24(const std::string& path, const Image& image) {
  uint32_t rowBytes = (static_cast<uint32_t>(image.width) * 3 + 3) & ~3u;
  uint32_t pixelBytes = rowBytes * static_cast<uint32_t>(image.height);
  std::vector<uint8_t> out;
  out.reserve(54 + pixelBytes);
  out.push_back('B');
  out.push_back('M');
  Put32(out, 54 + pixelBytes);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(image.width));
  Put32(out, static_cast<uint32_t>(image.height));  // positive: rows bottom first
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);  // BI_RGB
  Put32(out, pixelBytes);
  Put32(out, 2835);  // 72 dpi
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  for (int y = image.height - 1; y >= 0; --y) {
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = image.at(x, y);
      out.push_back(p[0]);
      out.push_back(p[1]);
      out.push_back(p[2]);
    }
    for (uint32_t pad = static_cast<uint32_t>(image.width) * 3; pad < rowBytes; ++pad) out.push_back(0);
  }
  return WriteFileBytes(path, out.data(), out.size());
}

bool WriteDds(const std::string& path, const std::vector<Image>& levels, bool alpha) {
  std::vector<uint8_t> out = DdsHeader(levels[0].width, levels[0].height, static_cast<int>(levels.size()), alpha, false);
  for (const Image& level : levels) PutTexels(out, level, alpha);
  return WriteFileBytes(path, out.data(), out.size());
}

bool WriteDdsCube(const std::string& path, const Image faces[6]) {
  std::vector<std::vector<Image>> chains;
  for (int i = 0; i < 6; ++i) chains.push_back(MipChain(faces[i]));
  std::vector<uint8_t> out =
      DdsHeader(faces[0].width, faces[0].height, static_cast<int>(chains[0].size()), false, true);
  for (const std::vector<Image>& chain : chains)
    for (const Image& level : chain) PutTexels(out, level, false);
  return WriteFileBytes(path, out.data(), out.size());
}

}  // namespace assetgen

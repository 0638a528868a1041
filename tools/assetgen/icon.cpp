// The programs' icon: a low sun over the lagoon and a palm on a sand bar, on a rounded tile. The
// same shapes are rasterised into PNGs at the icon theme's sizes and written out as an SVG.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/files.h"
#include "tools/assetgen/image.h"
#include "tools/assetgen/vec.h"

namespace assetgen {
namespace {

// The picture in unit coordinates: x to the right, y down, the tile filling [0, 1] x [0, 1].
constexpr float kTileInset = 0.03f;
constexpr float kTileRadius = 0.2f;
constexpr float kHorizon = 0.62f;
constexpr Vec3 kSkyTop{0.16f, 0.36f, 0.70f};
constexpr Vec3 kSkyHorizon{0.98f, 0.70f, 0.42f};
constexpr Vec3 kWaterHorizon{0.10f, 0.45f, 0.55f};
constexpr Vec3 kWaterBottom{0.04f, 0.20f, 0.35f};

struct Ellipse {
  float cx, cy, rx, ry;
  Vec3 colour;
  float opacity;
};
constexpr Ellipse kSun{0.33f, 0.52f, 0.11f, 0.11f, {1.0f, 0.92f, 0.62f}, 1.0f};
constexpr Ellipse kGlint{0.33f, 0.74f, 0.05f, 0.10f, {1.0f, 0.85f, 0.60f}, 0.55f};
constexpr Ellipse kSandBar{0.64f, 0.64f, 0.27f, 0.07f, {0.86f, 0.76f, 0.52f}, 1.0f};

// A stroke with round ends.
struct Capsule {
  float x0, y0, x1, y1, radius;
};
constexpr Vec3 kTrunkColour{0.45f, 0.30f, 0.18f};
constexpr Capsule kTrunk[] = {{0.60f, 0.62f, 0.63f, 0.45f, 0.022f}, {0.63f, 0.45f, 0.68f, 0.30f, 0.022f}};
constexpr Vec3 kLeafColour{0.13f, 0.45f, 0.20f};
constexpr Capsule kLeaves[] = {{0.68f, 0.30f, 0.47f, 0.36f, 0.03f},
                               {0.68f, 0.30f, 0.54f, 0.22f, 0.03f},
                               {0.68f, 0.30f, 0.80f, 0.20f, 0.03f},
                               {0.68f, 0.30f, 0.90f, 0.33f, 0.03f},
                               {0.68f, 0.30f, 0.76f, 0.42f, 0.03f}};

bool InTile(float x, float y) {
  float lo = kTileInset + kTileRadius, hi = 1.0f - kTileInset - kTileRadius;
  float dx = x < lo ? lo - x : (x > hi ? x - hi : 0.0f);
  float dy = y < lo ? lo - y : (y > hi ? y - hi : 0.0f);
  bool inBox = x >= kTileInset && x <= 1.0f - kTileInset && y >= kTileInset && y <= 1.0f - kTileInset;
  return inBox && dx * dx + dy * dy <= kTileRadius * kTileRadius;
}

bool InEllipse(const Ellipse& e, float x, float y) {
  float u = (x - e.cx) / e.rx, v = (y - e.cy) / e.ry;
  return u * u + v * v <= 1.0f;
}

bool InCapsule(const Capsule& c, float x, float y) {
  float dx = c.x1 - c.x0, dy = c.y1 - c.y0;
  float t = Saturate(((x - c.x0) * dx + (y - c.y0) * dy) / (dx * dx + dy * dy));
  float px = c.x0 + t * dx - x, py = c.y0 + t * dy - y;
  return px * px + py * py <= c.radius * c.radius;
}

// The colour at one point inside the tile, the shapes painted back to front.
Vec3 Shade(float x, float y) {
  Vec3 c;
  if (y < kHorizon) {
    c = Lerp(kSkyTop, kSkyHorizon, SmoothStep(0.0f, kHorizon, y));
    if (InEllipse(kSun, x, y)) c = kSun.colour;
  } else {
    c = Lerp(kWaterHorizon, kWaterBottom, (y - kHorizon) / (1.0f - kHorizon));
    if (InEllipse(kGlint, x, y)) c = Lerp(c, kGlint.colour, kGlint.opacity);
  }
  if (InEllipse(kSandBar, x, y)) c = kSandBar.colour;
  for (const Capsule& t : kTrunk)
    if (InCapsule(t, x, y)) c = kTrunkColour;
  for (const Capsule& l : kLeaves)
    if (InCapsule(l, x, y)) c = kLeafColour;
  return c;
}

// Straight (not premultiplied) RGBA, rows top first; each pixel the mean of a grid of samples.
std::vector<uint8_t> Rasterise(int size) {
  const int grid = size <= 64 ? 8 : 4;
  std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      Vec3 sum;
      int inside = 0;
      for (int sy = 0; sy < grid; ++sy) {
        for (int sx = 0; sx < grid; ++sx) {
          float x = (px + (sx + 0.5f) / grid) / size, y = (py + (sy + 0.5f) / grid) / size;
          if (!InTile(x, y)) continue;
          sum = sum + Shade(x, y);
          ++inside;
        }
      }
      uint8_t* p = &rgba[(static_cast<size_t>(py) * size + px) * 4];
      if (inside == 0) {
        p[0] = p[1] = p[2] = p[3] = 0;
        continue;
      }
      Vec3 mean = sum * (1.0f / inside);
      p[0] = ToByte(mean.x);
      p[1] = ToByte(mean.y);
      p[2] = ToByte(mean.z);
      p[3] = ToByte(static_cast<float>(inside) / (grid * grid));
    }
  }
  return rgba;
}

// ---- PNG: 8-bit RGBA, no filtering, the image data in stored (uncompressed) deflate blocks ----

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  static const std::vector<uint32_t> table = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint32_t Adler32(const std::vector<uint8_t>& data) {
  uint32_t a = 1, b = 0;
  for (uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& body) {
  PutU32(out, static_cast<uint32_t>(body.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  PutU32(out, Crc32(&out[start], out.size() - start));
}

std::vector<uint8_t> EncodePng(int size, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> raw;  // each row: filter type 0, then the row's bytes
  const size_t rowBytes = static_cast<size_t>(size) * 4;
  for (int y = 0; y < size; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgba.begin() + y * rowBytes, rgba.begin() + (y + 1) * rowBytes);
  }
  std::vector<uint8_t> zlib{0x78, 0x01};
  for (size_t at = 0; at < raw.size() || at == 0;) {
    size_t n = std::min<size_t>(raw.size() - at, 65535);
    bool last = at + n == raw.size();
    zlib.push_back(last ? 1 : 0);
    zlib.push_back(static_cast<uint8_t>(n));
    zlib.push_back(static_cast<uint8_t>(n >> 8));
    zlib.push_back(static_cast<uint8_t>(~n));
    zlib.push_back(static_cast<uint8_t>(~n >> 8));
    zlib.insert(zlib.end(), raw.begin() + at, raw.begin() + at + n);
    at += n;
    if (last) break;
  }
  PutU32(zlib, Adler32(raw));

  std::vector<uint8_t> header;
  PutU32(header, static_cast<uint32_t>(size));
  PutU32(header, static_cast<uint32_t>(size));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter set, no interlace

  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", zlib);
  PutChunk(png, "IEND", {});
  return png;
}

// ---- SVG: the same shapes ----

std::string SvgColour(Vec3 c) {
  char text[16];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", ToByte(c.x), ToByte(c.y), ToByte(c.z));
  return text;
}

__attribute__((format(printf, 2, 3))) void Append(std::string* out, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  *out += line;
}

std::string Svg() {
  const float s = 256.0f;
  std::string svg;
  Append(&svg, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n");
  Append(&svg,
         "<defs>\n<clipPath id=\"tile\"><rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" rx=\"%g\"/></clipPath>\n",
         kTileInset * s, kTileInset * s, (1 - 2 * kTileInset) * s, (1 - 2 * kTileInset) * s, kTileRadius * s);
  Append(&svg,
         "<linearGradient id=\"sky\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"%s\"/>"
         "<stop offset=\"1\" stop-color=\"%s\"/></linearGradient>\n",
         SvgColour(kSkyTop).c_str(), SvgColour(kSkyHorizon).c_str());
  Append(&svg,
         "<linearGradient id=\"water\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"%s\"/>"
         "<stop offset=\"1\" stop-color=\"%s\"/></linearGradient>\n</defs>\n",
         SvgColour(kWaterHorizon).c_str(), SvgColour(kWaterBottom).c_str());
  Append(&svg, "<g clip-path=\"url(#tile)\">\n");
  Append(&svg, "<rect x=\"0\" y=\"0\" width=\"%g\" height=\"%g\" fill=\"url(#sky)\"/>\n", s, kHorizon * s);
  auto ellipse = [&](const Ellipse& e) {
    Append(&svg, "<ellipse cx=\"%g\" cy=\"%g\" rx=\"%g\" ry=\"%g\" fill=\"%s\" fill-opacity=\"%g\"/>\n", e.cx * s,
           e.cy * s, e.rx * s, e.ry * s, SvgColour(e.colour).c_str(), e.opacity);
  };
  ellipse(kSun);
  Append(&svg, "<rect x=\"0\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"url(#water)\"/>\n", kHorizon * s, s,
         (1 - kHorizon) * s);
  ellipse(kGlint);
  ellipse(kSandBar);
  auto capsule = [&](const Capsule& c, Vec3 colour) {
    Append(
        &svg,
        "<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\" stroke=\"%s\" stroke-width=\"%g\" stroke-linecap=\"round\"/>\n",
        c.x0 * s, c.y0 * s, c.x1 * s, c.y1 * s, SvgColour(colour).c_str(), 2 * c.radius * s);
  };
  for (const Capsule& t : kTrunk) capsule(t, kTrunkColour);
  for (const Capsule& l : kLeaves) capsule(l, kLeafColour);
  Append(&svg, "</g>\n</svg>\n");
  return svg;
}

}  // namespace

bool GenerateIcon(const std::string& dir) {
  const std::string root = dir + "icons/hicolor/";
  std::error_code error;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const std::string folder = root + std::to_string(size) + "x" + std::to_string(size) + "/apps/";
    const std::string path = folder + "lagoonview.png";
    std::filesystem::create_directories(folder, error);
    std::vector<uint8_t> png = EncodePng(size, Rasterise(size));
    if (error || !WriteFileBytes(path, png.data(), png.size())) return WriteFailed(path);
  }
  const std::string folder = root + "scalable/apps/";
  const std::string path = folder + "lagoonview.svg";
  std::filesystem::create_directories(folder, error);
  std::string svg = Svg();
  if (error || !WriteFileBytes(path, svg.data(), svg.size())) return WriteFailed(path);
  return true;
}

}  // namespace assetgen

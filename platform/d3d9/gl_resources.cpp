// Vertex and index buffers, 2D and cube textures on OpenGL: what Lock hands out is in the platform's memory
// layout and is uploaded to GL when the lock ends, never per draw. Buffers keep a system copy;
// textures are read back from GL at a lock, as they are locked rarely and hold most of the bytes.
#include "d3d9/device_internal.h"

#include <algorithm>
#include <new>

namespace d3d9gl {

namespace {

constexpr GLint kColor[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
constexpr GLint kOpaque[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ONE};
constexpr GLint kColorBGRA[4] = {GL_BLUE, GL_GREEN, GL_RED, GL_ALPHA};
constexpr GLint kOpaqueBGRA[4] = {GL_BLUE, GL_GREEN, GL_RED, GL_ONE};
constexpr GLint kLuminance[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
constexpr GLint kLuminanceAlpha[4] = {GL_RED, GL_RED, GL_RED, GL_GREEN};
constexpr GLint kAlphaOnly[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};

// Every 16- and 32-bit layout is handed to GL as it lies in memory (GL unpacks it), so a lock
// needs no conversion; missing channels come from the swizzle. B, G, R, A bytes go up as they
// are, read through a swizzle, as drivers that keep R, G, B, A copy them without reordering.
const FormatInfo kFormats[] = {
    {D3DFMT_A8R8G8B8, 4, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, kColorBGRA},
    {D3DFMT_X8R8G8B8, 4, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, kOpaqueBGRA},
    {D3DFMT_A8B8G8R8, 4, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, kColor},
    {D3DFMT_X8B8G8R8, 4, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, kOpaque},
    {D3DFMT_R8G8B8, 3, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, kOpaque},
    {D3DFMT_R5G6B5, 2, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, kOpaque},
    {D3DFMT_A1R5G5B5, 2, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, kColor},
    {D3DFMT_X1R5G5B5, 2, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, kOpaque},
    {D3DFMT_A4R4G4B4, 2, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, kColor},
    {D3DFMT_X4R4G4B4, 2, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, kOpaque},
    {D3DFMT_L8, 1, GL_R8, GL_RED, GL_UNSIGNED_BYTE, kLuminance},
    {D3DFMT_A8L8, 2, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, kLuminanceAlpha},
    {D3DFMT_A8, 1, GL_R8, GL_RED, GL_UNSIGNED_BYTE, kAlphaOnly},
};

HRESULT CreateBuffer(Device* device, BufferStore& store, UINT length, DWORD usage, D3DPOOL pool)
{
    store.pool = pool;
    store.usage = usage;
    try {
        store.bytes.assign(length, 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    device->ensureCurrent();
    glGenBuffers(1, &store.name);
    device->bindCopyBuffer(store.name);
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(length), store.bytes.data(),
                 (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    return D3D_OK;
}

HRESULT LockBuffer(BufferStore& store, UINT offset, UINT size, void** data, DWORD flags)
{
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    UINT length = static_cast<UINT>(store.bytes.size());
    if (offset > length) return D3DERR_INVALIDCALL;
    if (size == 0) size = length - offset;
    if (size > length - offset) return D3DERR_INVALIDCALL;
    ++store.locks;
    if (!(flags & D3DLOCK_READONLY) && size > 0) {
        if (store.dirtyBegin == store.dirtyEnd) {
            store.dirtyBegin = offset;
            store.dirtyEnd = offset + size;
        } else {
            store.dirtyBegin = std::min(store.dirtyBegin, offset);
            store.dirtyEnd = std::max(store.dirtyEnd, offset + size);
        }
        if (flags & D3DLOCK_DISCARD) store.discard = true;
    }
    *data = store.bytes.data() + offset;
    return D3D_OK;
}

HRESULT UnlockBuffer(Device* device, BufferStore& store)
{
    if (store.locks == 0) return D3DERR_INVALIDCALL;
    if (--store.locks > 0 || store.dirtyBegin == store.dirtyEnd) return D3D_OK;
    device->ensureCurrent();
    device->bindCopyBuffer(store.name);
    if (store.discard || (store.dirtyBegin == 0 && store.dirtyEnd == store.bytes.size())) {
        // A whole new store lets the driver leave the old one to draws still queued.
        glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(store.bytes.size()), store.bytes.data(),
                     (store.usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    } else {
        glBufferSubData(GL_COPY_WRITE_BUFFER, store.dirtyBegin, store.dirtyEnd - store.dirtyBegin,
                        store.bytes.data() + store.dirtyBegin);
    }
    store.dirtyBegin = store.dirtyEnd = 0;
    store.discard = false;
    return D3D_OK;
}

HRESULT LockLevel(Device* device, TextureStore& store, UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                  DWORD flags)
{
    if (!locked || level >= store.levelCount || face >= store.faces) return D3DERR_INVALIDCALL;
    device->waitForFill(store);
    TextureLevel& l = store.levels[face * store.levelCount + level];
    if (l.locked) return D3DERR_INVALIDCALL;
    RECT area{0, 0, static_cast<LONG>(l.width), static_cast<LONG>(l.height)};
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > area.right || rect->bottom > area.bottom ||
            rect->left >= rect->right || rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        area = *rect;
    }
    UINT pitch = l.width * store.format->bytesPerPixel;
    size_t bytes = static_cast<size_t>(pitch) * l.height;
    try {
        l.bits.reset(l.uploaded ? new BYTE[bytes] : new BYTE[bytes]());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (l.uploaded) {
        device->ensureCurrent();
        device->bindUploadTexture(store.target, store.name);
        glGetTexImage(FaceTarget(store.target, face), static_cast<GLint>(level), store.format->pixelFormat,
                      store.format->pixelType, l.bits.get());
    }
    locked->Pitch = static_cast<INT>(pitch);
    locked->pBits = l.bits.get() + static_cast<size_t>(area.top) * pitch +
                    static_cast<size_t>(area.left) * store.format->bytesPerPixel;
    l.locked = true;
    l.readOnly = (flags & D3DLOCK_READONLY) != 0;
    l.dirty = area;
    return D3D_OK;
}

// Uploads the rectangle `d` of a level from `first`, its top-left texel, with rows the level's
// width apart.
void UploadRect(Device* device, TextureStore& store, UINT face, UINT level, const RECT& d, const BYTE* first)
{
    device->ensureCurrent();
    device->bindUploadTexture(store.target, store.name);
    if (!store.storageMade) {
        MakeTextureStorage(store.target, store.glLevels, store.faces, store.levels[0].width, store.levels[0].height,
                           *store.format);
        store.storageMade = true;
    }
    UINT rowLength = store.levels[face * store.levelCount + level].width;
    WriteTexels(FaceTarget(store.target, face), level, d, rowLength, *store.format, first);
    if ((store.usage & D3DUSAGE_AUTOGENMIPMAP) && level == 0) glGenerateMipmap(store.target);
}

HRESULT UnlockLevel(Device* device, TextureStore& store, UINT face, UINT level)
{
    device->waitForFill(store);
    if (level >= store.levelCount || face >= store.faces) return D3DERR_INVALIDCALL;
    TextureLevel& l = store.levels[face * store.levelCount + level];
    if (!l.locked) return D3DERR_INVALIDCALL;
    l.locked = false;
    if (!l.readOnly) {
        if (!l.uploaded) {
            // The first upload carries the whole level, so GL never holds undefined texels.
            l.dirty = RECT{0, 0, static_cast<LONG>(l.width), static_cast<LONG>(l.height)};
            l.uploaded = true;
            --store.levelsToUpload;
        }
        const RECT& d = l.dirty;
        UploadRect(device, store, face, level, d,
                   l.bits.get() + (static_cast<size_t>(d.top) * l.width + static_cast<size_t>(d.left)) *
                                      store.format->bytesPerPixel);
    }
    l.bits.reset();
    return D3D_OK;
}

HRESULT LevelDesc(const TextureStore& store, UINT level, D3DSURFACE_DESC* desc)
{
    if (!desc || level >= store.levelCount) return D3DERR_INVALIDCALL;
    const TextureLevel& l = store.levels[level];
    *desc = D3DSURFACE_DESC{store.format->format, D3DRTYPE_SURFACE, store.usage, store.pool, D3DMULTISAMPLE_NONE, 0,
                            l.width, l.height};
    return D3D_OK;
}

}  // namespace

Device* OwnerOf(IDirect3DBaseTexture9* texture)
{
    switch (texture->GetType()) {
    case D3DRTYPE_TEXTURE: return static_cast<Texture*>(texture)->device();
    case D3DRTYPE_CUBETEXTURE: return static_cast<CubeTexture*>(texture)->device();
    default: return nullptr;
    }
}

GLenum FaceTarget(GLenum target, UINT face)
{
    return target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
}

void WriteTexels(GLenum faceTarget, UINT level, const RECT& d, UINT rowLength, const FormatInfo& f, const void* first)
{
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rowLength));
    // Memory row 0 becomes GL row 0, which programs sample at v = 0, as Direct3D does.
    glTexSubImage2D(faceTarget, static_cast<GLint>(level), d.left, d.top, d.right - d.left, d.bottom - d.top,
                    f.pixelFormat, f.pixelType, first);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

const FormatInfo* FindTextureFormat(D3DFORMAT format)
{
    for (const FormatInfo& f : kFormats)
        if (f.format == format) return &f;
    return nullptr;
}

HRESULT BuildTextureStore(Device* device, GLenum target, UINT width, UINT height, UINT levels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, TextureStore* store)
{
    const FormatInfo* info = FindTextureFormat(format);
    const GLLimits& limits = QueryGLLimits();
    UINT maxSize = static_cast<UINT>(limits.maxTextureSize);
    if (!info || width == 0 || height == 0 || width > maxSize || height > maxSize ||
        (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
        return D3DERR_INVALIDCALL;
    UINT fullChain = 1;
    while ((std::max(width, height) >> fullChain) > 0) ++fullChain;
    bool autogen = (usage & D3DUSAGE_AUTOGENMIPMAP) != 0;
    if (autogen && levels > 1) return D3DERR_INVALIDCALL;
    if (levels > fullChain) return D3DERR_INVALIDCALL;
    if (levels == 0) levels = autogen ? 1 : fullChain;
    UINT glLevels = autogen ? fullChain : levels;

    store->target = target;
    store->format = info;
    store->pool = pool;
    store->usage = usage;
    store->levelCount = levels;
    store->faces = target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    store->levels.resize(static_cast<size_t>(store->faces) * levels);
    for (UINT face = 0; face < store->faces; ++face) {
        for (UINT level = 0; level < levels; ++level) {
            TextureLevel& l = store->levels[face * levels + level];
            l.width = std::max(width >> level, 1u);
            l.height = std::max(height >> level, 1u);
        }
    }
    store->levelsToUpload = static_cast<UINT>(store->levels.size());
    store->glLevels = glLevels;

    device->ensureCurrent();
    glGenTextures(1, &store->name);
    device->bindUploadTexture(target, store->name);
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(glLevels - 1));
    glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, info->swizzle);
    // No storage yet: it is made with the first texels (a level's first unlock or fill, zeros at
    // its first use), so a texture filled right after creation is written once, and one filled on
    // the loader thread has its storage allocated and cleared there.
    return D3D_OK;
}

void MakeTextureStorage(GLenum target, UINT glLevels, UINT faces, UINT width, UINT height, const FormatInfo& f)
{
    // Where the context has immutable storage, the whole chain is made in one call.
    if (QueryGLLimits().textureStorage) {
        glTexStorage2D(target, static_cast<GLsizei>(glLevels), f.internalFormat, static_cast<GLsizei>(width),
                       static_cast<GLsizei>(height));
        return;
    }
    for (UINT face = 0; face < faces; ++face) {
        for (UINT level = 0; level < glLevels; ++level) {
            GLsizei w = static_cast<GLsizei>(std::max(width >> level, 1u));
            GLsizei h = static_cast<GLsizei>(std::max(height >> level, 1u));
            glTexImage2D(FaceTarget(target, face), static_cast<GLint>(level), f.internalFormat, w, h, 0,
                         f.pixelFormat, f.pixelType, nullptr);
        }
    }
}

void UploadPendingLevels(Device* device, TextureStore& store)
{
    if (store.levelsToUpload == 0) return;
    std::vector<BYTE> zeros(static_cast<size_t>(store.levels[0].width) * store.levels[0].height *
                            store.format->bytesPerPixel);
    for (UINT face = 0; face < store.faces; ++face) {
        for (UINT level = 0; level < store.levelCount; ++level) {
            TextureLevel& l = store.levels[face * store.levelCount + level];
            if (l.uploaded) continue;
            UploadRect(device, store, face, level, RECT{0, 0, LONG(l.width), LONG(l.height)}, zeros.data());
            l.uploaded = true;
        }
    }
    store.levelsToUpload = 0;
}

TextureStore* StoreOf(IDirect3DBaseTexture9* texture)
{
    switch (texture->GetType()) {
    case D3DRTYPE_TEXTURE: return &static_cast<Texture*>(texture)->store;
    case D3DRTYPE_CUBETEXTURE: return &static_cast<CubeTexture*>(texture)->store;
    default: return nullptr;
    }
}

// ---- buffers ------------------------------------------------------------------------------------

VertexBuffer::VertexBuffer(Device* device, UINT, DWORD, DWORD fvf_, D3DPOOL pool) : DeviceChild(device), fvf(fvf_)
{
    if (pool == D3DPOOL_DEFAULT) device->defaultPoolCreated();
    store.pool = pool;
}

VertexBuffer::~VertexBuffer()
{
    mDevice->ensureCurrent();
    mDevice->forgetVertexBuffer(this);
    glDeleteBuffers(1, &store.name);
    if (store.pool == D3DPOOL_DEFAULT) mDevice->defaultPoolDestroyed();
}

HRESULT VertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    return LockBuffer(store, offset, size, data, flags);
}

HRESULT VertexBuffer::Unlock() { return UnlockBuffer(mDevice, store); }

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = D3DVERTEXBUFFER_DESC{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, store.usage, store.pool,
                                 static_cast<UINT>(store.bytes.size()), fvf};
    return D3D_OK;
}

IndexBuffer::IndexBuffer(Device* device, UINT, DWORD, D3DFORMAT format_, D3DPOOL pool)
    : DeviceChild(device), format(format_)
{
    if (pool == D3DPOOL_DEFAULT) device->defaultPoolCreated();
    store.pool = pool;
}

IndexBuffer::~IndexBuffer()
{
    mDevice->ensureCurrent();
    mDevice->forgetIndexBuffer(this);
    glDeleteBuffers(1, &store.name);
    if (store.pool == D3DPOOL_DEFAULT) mDevice->defaultPoolDestroyed();
}

HRESULT IndexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    return LockBuffer(store, offset, size, data, flags);
}

HRESULT IndexBuffer::Unlock() { return UnlockBuffer(mDevice, store); }

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = D3DINDEXBUFFER_DESC{format, D3DRTYPE_INDEXBUFFER, store.usage, store.pool,
                                static_cast<UINT>(store.bytes.size())};
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer9** buffer, HANDLE* shared)
{
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0 || shared || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    auto* created = new VertexBuffer(this, length, usage, fvf, pool);
    HRESULT hr = CreateBuffer(this, created->store, length, usage, pool);
    if (FAILED(hr)) {
        created->Release();
        return hr;
    }
    *buffer = created;
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** buffer, HANDLE* shared)
{
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0 || shared || pool > D3DPOOL_SCRATCH || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    auto* created = new IndexBuffer(this, length, usage, format, pool);
    HRESULT hr = CreateBuffer(this, created->store, length, usage, pool);
    if (FAILED(hr)) {
        created->Release();
        return hr;
    }
    *buffer = created;
    return D3D_OK;
}

// ---- textures -----------------------------------------------------------------------------------

Texture::Texture(Device* device, TextureStore&& store_) : DeviceChild(device), store(std::move(store_))
{
    if (store.pool == D3DPOOL_DEFAULT) device->defaultPoolCreated();
}

Texture::~Texture()
{
    mDevice->waitForFill(store);
    mDevice->ensureCurrent();
    mDevice->forgetTexture(this, store.name);
    glDeleteTextures(1, &store.name);
    if (store.pool == D3DPOOL_DEFAULT) mDevice->defaultPoolDestroyed();
}

DWORD Texture::GetLevelCount() { return store.levelCount; }

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) { return LevelDesc(store, level, desc); }

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    return LockLevel(mDevice, store, 0, level, locked, rect, flags);
}

HRESULT Texture::UnlockRect(UINT level) { return UnlockLevel(mDevice, store, 0, level); }

CubeTexture::CubeTexture(Device* device, TextureStore&& store_) : DeviceChild(device), store(std::move(store_))
{
    if (store.pool == D3DPOOL_DEFAULT) device->defaultPoolCreated();
}

CubeTexture::~CubeTexture()
{
    mDevice->waitForFill(store);
    mDevice->ensureCurrent();
    mDevice->forgetTexture(this, store.name);
    glDeleteTextures(1, &store.name);
    if (store.pool == D3DPOOL_DEFAULT) mDevice->defaultPoolDestroyed();
}

DWORD CubeTexture::GetLevelCount() { return store.levelCount; }

HRESULT CubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) { return LevelDesc(store, level, desc); }

HRESULT CubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                              DWORD flags)
{
    return LockLevel(mDevice, store, face, level, locked, rect, flags);
}

HRESULT CubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level) { return UnlockLevel(mDevice, store, face, level); }

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** texture, HANDLE* shared)
{
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (shared || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    TextureStore store;
    HRESULT hr = BuildTextureStore(this, GL_TEXTURE_2D, width, height, levels, usage, format, pool, &store);
    if (FAILED(hr)) {
        if (store.name) glDeleteTextures(1, &store.name);
        return hr;
    }
    *texture = new Texture(this, std::move(store));
    return D3D_OK;
}

HRESULT Device::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DCubeTexture9** texture, HANDLE* shared)
{
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (shared || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    TextureStore store;
    HRESULT hr = BuildTextureStore(this, GL_TEXTURE_CUBE_MAP, edge, edge, levels, usage, format, pool, &store);
    if (FAILED(hr)) {
        if (store.name) glDeleteTextures(1, &store.name);
        return hr;
    }
    *texture = new CubeTexture(this, std::move(store));
    return D3D_OK;
}

}  // namespace d3d9gl

HRESULT D3D9_FillTextureRows(IDirect3DBaseTexture9* texture, UINT face, UINT level, UINT firstRow, UINT rowCount,
                               const void* texels)
{
    using namespace d3d9gl;
    TextureStore* store = texture && texels ? StoreOf(texture) : nullptr;
    if (!store || level >= store->levelCount || face >= store->faces) return D3DERR_INVALIDCALL;
    OwnerOf(texture)->waitForFill(*store);
    TextureLevel& l = store->levels[face * store->levelCount + level];
    if (l.locked || !RowsInLevel(firstRow, rowCount, l.height)) return D3DERR_INVALIDCALL;
    if (!l.uploaded) {
        l.uploaded = true;
        --store->levelsToUpload;
    }
    UploadRect(OwnerOf(texture), *store, face, level, RECT{0, LONG(firstRow), LONG(l.width), LONG(firstRow + rowCount)},
               static_cast<const BYTE*>(texels));
    return D3D_OK;
}

// Vertex and index buffers, 2D and cube textures as Direct3D checks them: what Lock hands out is in
// the platform's memory layout and goes to the backend when the lock ends, never per draw. Buffers
// keep a system copy; textures are read back from the backend at a lock, as they are locked rarely
// and hold most of the bytes.
#include "d3d9/device_internal.h"

#include <algorithm>
#include <new>

namespace d3d9gl {

namespace {

const FormatInfo kFormats[] = {
    {D3DFMT_A8R8G8B8, 4}, {D3DFMT_X8R8G8B8, 4}, {D3DFMT_A8B8G8R8, 4}, {D3DFMT_X8B8G8R8, 4}, {D3DFMT_R8G8B8, 3},
    {D3DFMT_R5G6B5, 2},   {D3DFMT_A1R5G5B5, 2}, {D3DFMT_X1R5G5B5, 2}, {D3DFMT_A4R4G4B4, 2}, {D3DFMT_X4R4G4B4, 2},
    {D3DFMT_L8, 1},       {D3DFMT_A8L8, 2},     {D3DFMT_A8, 1},
};

HRESULT CreateBuffer(Backend* backend, BufferStore& store, UINT length, DWORD usage, D3DPOOL pool)
{
    store.pool = pool;
    store.usage = usage;
    try {
        store.bytes.assign(length, 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    store.handle = backend->createBuffer(store.bytes.data(), length, (usage & D3DUSAGE_DYNAMIC) != 0);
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
    if (store.discard || (store.dirtyBegin == 0 && store.dirtyEnd == store.bytes.size()))
        device->backend().replaceBuffer(store.handle, store.bytes.data(), static_cast<UINT>(store.bytes.size()),
                                        (store.usage & D3DUSAGE_DYNAMIC) != 0);
    else
        device->backend().updateBuffer(store.handle, store.dirtyBegin, store.dirtyEnd - store.dirtyBegin,
                                       store.bytes.data() + store.dirtyBegin);
    store.dirtyBegin = store.dirtyEnd = 0;
    store.discard = false;
    return D3D_OK;
}

HRESULT LockLevel(Device* device, TextureStore& store, UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                  DWORD flags)
{
    if (!locked || level >= store.levelCount || face >= store.faces) return D3DERR_INVALIDCALL;
    device->backend().waitForFill(*store.backend);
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
    if (l.uploaded) device->backend().readTexture(*store.backend, face, level, l.bits.get());
    locked->Pitch = static_cast<INT>(pitch);
    locked->pBits = l.bits.get() + static_cast<size_t>(area.top) * pitch +
                    static_cast<size_t>(area.left) * store.format->bytesPerPixel;
    l.locked = true;
    l.readOnly = (flags & D3DLOCK_READONLY) != 0;
    l.dirty = area;
    return D3D_OK;
}

HRESULT UnlockLevel(Device* device, TextureStore& store, UINT face, UINT level)
{
    device->backend().waitForFill(*store.backend);
    if (level >= store.levelCount || face >= store.faces) return D3DERR_INVALIDCALL;
    TextureLevel& l = store.levels[face * store.levelCount + level];
    if (!l.locked) return D3DERR_INVALIDCALL;
    l.locked = false;
    if (!l.readOnly) {
        if (!l.uploaded) {
            // The first upload carries the whole level, so the backend never holds undefined texels.
            l.dirty = RECT{0, 0, static_cast<LONG>(l.width), static_cast<LONG>(l.height)};
            l.uploaded = true;
            --store.levelsToUpload;
        }
        const RECT& d = l.dirty;
        device->backend().writeTexture(*store.backend, face, level, d, l.width,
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

const FormatInfo* FindTextureFormat(D3DFORMAT format)
{
    for (const FormatInfo& f : kFormats)
        if (f.format == format) return &f;
    return nullptr;
}

HRESULT BuildTextureStore(UINT faces, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, UINT maxSize, TextureStore* store)
{
    const FormatInfo* info = FindTextureFormat(format);
    if (!info || width == 0 || height == 0 || width > maxSize || height > maxSize ||
        (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
        return D3DERR_INVALIDCALL;
    UINT fullChain = 1;
    while ((std::max(width, height) >> fullChain) > 0) ++fullChain;
    bool autogen = (usage & D3DUSAGE_AUTOGENMIPMAP) != 0;
    if (autogen && levels > 1) return D3DERR_INVALIDCALL;
    if (levels > fullChain) return D3DERR_INVALIDCALL;
    if (levels == 0) levels = autogen ? 1 : fullChain;
    UINT allLevels = autogen ? fullChain : levels;

    store->format = info;
    store->pool = pool;
    store->usage = usage;
    store->levelCount = levels;
    store->faces = faces;
    store->levels.resize(static_cast<size_t>(store->faces) * levels);
    for (UINT face = 0; face < store->faces; ++face) {
        for (UINT level = 0; level < levels; ++level) {
            TextureLevel& l = store->levels[face * levels + level];
            l.width = std::max(width >> level, 1u);
            l.height = std::max(height >> level, 1u);
        }
    }
    store->levelsToUpload = static_cast<UINT>(store->levels.size());
    store->allLevels = allLevels;
    return D3D_OK;
}

TextureShape ShapeOf(const TextureStore& store)
{
    return {store.format->format, store.faces,      store.levelCount, store.allLevels,
            store.levels[0].width, store.levels[0].height, (store.usage & D3DUSAGE_AUTOGENMIPMAP) != 0};
}

void WriteMissingLevels(Backend& backend, TextureStore& store)
{
    if (store.levelsToUpload == 0) return;
    std::vector<BYTE> zeros(static_cast<size_t>(store.levels[0].width) * store.levels[0].height *
                            store.format->bytesPerPixel);
    for (UINT face = 0; face < store.faces; ++face) {
        for (UINT level = 0; level < store.levelCount; ++level) {
            TextureLevel& l = store.levels[face * store.levelCount + level];
            if (l.uploaded) continue;
            backend.writeTexture(*store.backend, face, level, RECT{0, 0, LONG(l.width), LONG(l.height)}, l.width,
                                 zeros.data());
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
    mDevice->forgetVertexBuffer(this);
    mDevice->backend().destroyBuffer(store.handle);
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
    mDevice->forgetIndexBuffer(this);
    mDevice->backend().destroyBuffer(store.handle);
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
    HRESULT hr = CreateBuffer(mBackend.get(), created->store, length, usage, pool);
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
    HRESULT hr = CreateBuffer(mBackend.get(), created->store, length, usage, pool);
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
    mDevice->forgetTexture(this);
    mDevice->backend().destroyTexture(*store.backend);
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
    mDevice->forgetTexture(this);
    mDevice->backend().destroyTexture(*store.backend);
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
    HRESULT hr = BuildTextureStore(1, width, height, levels, usage, format, pool, mLimits.maxTextureSize, &store);
    if (FAILED(hr)) return hr;
    store.backend = mBackend->createTexture(ShapeOf(store));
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
    HRESULT hr = BuildTextureStore(6, edge, edge, levels, usage, format, pool, mLimits.maxTextureSize, &store);
    if (FAILED(hr)) return hr;
    store.backend = mBackend->createTexture(ShapeOf(store));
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
    Backend& backend = OwnerOf(texture)->backend();
    backend.waitForFill(*store->backend);
    TextureLevel& l = store->levels[face * store->levelCount + level];
    if (l.locked || !RowsInLevel(firstRow, rowCount, l.height)) return D3DERR_INVALIDCALL;
    if (!l.uploaded) {
        l.uploaded = true;
        --store->levelsToUpload;
    }
    backend.writeTexture(*store->backend, face, level,
                         RECT{0, LONG(firstRow), LONG(l.width), LONG(firstRow + rowCount)}, l.width,
                         static_cast<const BYTE*>(texels));
    return D3D_OK;
}

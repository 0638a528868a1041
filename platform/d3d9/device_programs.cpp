// The d3dx_support.h interface as the device checks it: programs, their constants, texture fills.
// The backend compiles, uploads and fills (backend.h).
#include "d3d9/device_internal.h"

namespace {

using d3d9gl::Device;

Device* AsDevice(IDirect3DDevice9* device) { return static_cast<Device*>(device); }

}  // namespace

HRESULT D3D9_CreateProgram(IDirect3DDevice9* device, const char* vertexSource, const char* pixelSource,
                           const D3D9ProgramInput* inputs, UINT numInputs, D3D9Program** program, std::string* log)
{
    if (!device || !vertexSource || !pixelSource || !program || (numInputs > 0 && !inputs)) return E_FAIL;
    *program = nullptr;
    if (numInputs > d3d9gl::kMaxInputs) {
        if (log) *log += "too many vertex inputs\n";
        return E_FAIL;
    }
    Device* d = AsDevice(device);
    auto created = std::make_unique<D3D9Program>();
    created->device = d;
    created->numInputs = numInputs;
    for (UINT i = 0; i < numInputs; ++i) {
        created->usage[i] = inputs[i].usage;
        created->usageIndex[i] = inputs[i].usageIndex;
    }
    HRESULT hr = d->backend().createProgram(vertexSource, pixelSource, inputs, numInputs, created.get(), log);
    if (FAILED(hr)) return hr;
    d->AddRef();
    *program = created.release();
    return S_OK;
}

void D3D9_DestroyProgram(IDirect3DDevice9* device, D3D9Program* program)
{
    if (!device || !program) return;
    Device* d = AsDevice(device);
    d->forgetProgram(program);
    d->backend().destroyProgram(*program);
    delete program;
    d->Release();
}

int D3D9_ConstantLocation(D3D9Program* program, const char* name)
{
    if (!program || !name) return -1;
    return program->device->backend().constantLocation(*program, name);
}

void D3D9_SetSampler(D3D9Program* program, int location, UINT stage)
{
    if (program && location >= 0) program->device->backend().setSampler(*program, location, stage);
}

void D3D9_SetFloats(D3D9Program* program, int location, UINT components, const float* values)
{
    if (values && program && location >= 0)
        program->device->backend().setFloats(*program, location, components, values);
}

void D3D9_SetVectors(D3D9Program* program, int location, UINT count, const float* values)
{
    if (values && program && location >= 0 && count > 0)
        program->device->backend().setVectors(*program, location, count, values);
}

D3D9ProgramDialect D3D9_ProgramDialect(IDirect3DDevice9* device)
{
    return device ? AsDevice(device)->backend().programDialect() : D3D9ProgramDialect::Glsl330;
}

void D3D9_SetMatrix(D3D9Program* program, int location, const float* values)
{
    if (values && program && location >= 0) program->device->backend().setMatrix(*program, location, values);
}

void D3D9_SetProgram(IDirect3DDevice9* device, D3D9Program* program)
{
    if (device) AsDevice(device)->setProgram(program);
}

HRESULT D3D9_FillTextureLater(IDirect3DBaseTexture9* texture, std::function<HRESULT(const D3D9RowWriter&)> fill)
{
    using namespace d3d9gl;
    TextureStore* store = texture && fill ? StoreOf(texture) : nullptr;
    if (!store) return D3DERR_INVALIDCALL;
    for (const TextureLevel& l : store->levels)
        if (l.locked || l.uploaded) return D3DERR_INVALIDCALL;
    if (!OwnerOf(texture)->backend().fillLater(*store->backend, fill)) {
        return fill([texture](UINT face, UINT level, UINT firstRow, UINT rowCount, const void* texels) {
            return D3D9_FillTextureRows(texture, face, level, firstRow, rowCount, texels);
        });
    }
    // Every level is written by the fill, so none is left for zeros at the first use.
    for (TextureLevel& l : store->levels) l.uploaded = true;
    store->levelsToUpload = 0;
    return D3D_OK;
}

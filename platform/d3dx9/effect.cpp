// ID3DXEffect on the device's programs: each HLSL program of the file is compiled once into the
// device's dialect (effect_compile.h), each distinct pair linked once. Parameter values live in one
// CPU block; each linked program keeps a dirty flag per constant it reads and its vertex and pixel
// constant arrays, and only what changed is uploaded at BeginPass or CommitChanges.
#include <d3dx9effect.h>

#include "d3d9/d3dx_support.h"
#include "d3dx9/effect_compile.h"
#include "d3dx9/effect_parser.h"
#include "common/budget.h"
#include "common/failure.h"
#include "common/file_read.h"
#include "win32/com_object.h"

#include <algorithm>
#include <cstdint>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

// One constant of one linked program: a basic value or one member of a structure, at its place
// in the vertex (stage 0) or pixel (stage 1) constant array.
struct Uniform {
    int stage;
    UINT arrayOffset; // in floats, into LinkedProgram::arrays[stage]
    UINT valueOffset; // in floats, into Effect::mValues
    UINT floats;
    bool transpose;   // a matrix the array holds column by column of the platform's
};

// A vertex and pixel program pair of the file, linked once for every pass that uses it, with the
// constants it reads and their arrays as last sent.
struct LinkedProgram {
    D3D9Program* program = nullptr;
    int vertex = -1, pixel = -1; // program indices of the file
    std::vector<Uniform> uniforms;
    std::vector<unsigned char> dirty; // per uniform
    bool anyDirty = true;
    std::vector<float> arrays[2];
    int arrayLocation[2] = {-1, -1};
};

struct ParameterState {
    fx::Parameter decl;
    UINT valueOffset = 0; // in floats
    IDirect3DBaseTexture9* texture = nullptr;
    bool textureDirty = false;
    // (linked program, uniform) pairs that hold this parameter, to mark dirty when it is set.
    std::vector<std::pair<int, int>> uses;
};

struct PassState {
    int linkedProgram;
    std::vector<fx::RenderSetting> states;
};

struct SavedRenderState {
    D3DRENDERSTATETYPE state;
    DWORD value;
};

struct TechniqueState {
    std::string name;
    std::vector<PassState> passes;
    std::vector<SavedRenderState> saved; // every render state any pass sets, once
};

struct SavedSamplerState {
    DWORD stage;
    D3DSAMPLERSTATETYPE state;
    DWORD value;
};

// Each line of `log` as "file(line,col): error: ...": lines that start "(line,col): " take the
// file's name in front; others, and those of line 0 (a message with no place), go to `line`.
void AppendLog(std::string_view log, std::string_view file, int line, std::string* out)
{
    while (!log.empty()) {
        size_t end = log.find('\n');
        std::string_view text = log.substr(0, end);
        log = end == std::string_view::npos ? std::string_view() : log.substr(end + 1);
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
        if (text.empty()) continue;
        out->append(file);
        size_t close = text.find(')');
        if (text.substr(0, 3) == "(0," && close != std::string_view::npos) {
            out->push_back('(');
            out->append(std::to_string(line)).append(",1");
            out->append(text.substr(close));
        } else if (text.front() == '(') {
            out->append(text);
        } else {
            out->push_back('(');
            out->append(std::to_string(line)).append(",1): error: ");
            out->append(text);
        }
        out->push_back('\n');
    }
}

class Effect final : public ComObject<ID3DXEffect> {
public:
    explicit Effect(IDirect3DDevice9* device) : mDevice(device) { mDevice->AddRef(); }

    ~Effect()
    {
        for (ParameterState& p : mParameters)
            if (p.texture) p.texture->Release();
        for (LinkedProgram& g : mPrograms)
            if (g.program) D3D9_DestroyProgram(mDevice, g.program);
        mDevice->Release();
    }

    // Builds everything from a parsed file; on failure appends the messages to *errors.
    bool build(const fx::EffectDesc& desc, std::string_view file, std::string_view defines, std::string* errors)
    {
        // The parser keeps the values within the budget, far below what a UINT counts.
        std::uint64_t floats = 0;
        for (const fx::Parameter& p : desc.parameters) floats += p.size / 4;
        if (floats > lvbudget::kMaxEffectValueBytes / 4) {
            errors->append(std::string(file) + "(1): the parameters' values exceed the budget\n");
            return false;
        }
        floats = 0;
        for (const fx::Parameter& p : desc.parameters) {
            ParameterState ps;
            ps.valueOffset = static_cast<UINT>(floats);
            floats += p.size / 4;
            ps.decl = p;
            mParameters.push_back(std::move(ps));
        }
        mValues.assign(floats, 0.0f);
        for (const ParameterState& p : mParameters)
            std::copy(p.decl.initial.begin(), p.decl.initial.end(), mValues.begin() + p.valueOffset);

        for (const ParameterState& p : mParameters)
            for (const fx::SamplerSetting& s : p.decl.samplerStates)
                mSavedSamplers.push_back({static_cast<DWORD>(p.decl.stage), s.state, 0});

        if (!compileStages(desc, file, defines, errors)) return false;
        bool ok = true;
        for (const fx::Technique& t : desc.techniques) {
            TechniqueState ts;
            ts.name = t.name;
            for (const fx::Pass& pass : t.passes) {
                int g = findOrCreateProgram(pass, file, errors);
                ok &= g >= 0;
                for (const fx::RenderSetting& s : pass.states) {
                    bool known = false;
                    for (const SavedRenderState& saved : ts.saved) known |= saved.state == s.state;
                    if (!known) ts.saved.push_back({s.state, 0});
                }
                ts.passes.push_back({g, pass.states});
            }
            mTechniques.push_back(std::move(ts));
        }
        if (!ok) return false;

        for (size_t i = 0; i < mParameters.size(); ++i) mHandles[mParameters[i].decl.name.c_str()] = int(i);
        for (size_t i = 0; i < mTechniques.size(); ++i) mHandles[mTechniques[i].name.c_str()] = -1 - int(i);
        mCurrentTechnique = mTechniques.empty() ? -1 : 0;
        findUniforms(desc);
        return true;
    }

    // ---- parameters -----------------------------------------------------------------------------

    D3DXHANDLE GetParameterByName(D3DXHANDLE hParameter, LPCSTR pName) override
    {
        if (hParameter || !pName) return nullptr;
        for (const ParameterState& p : mParameters)
            if (p.decl.name == pName) return p.decl.name.c_str();
        return nullptr;
    }

    D3DXHANDLE GetTechniqueByName(LPCSTR pName) override
    {
        if (!pName) return nullptr;
        for (const TechniqueState& t : mTechniques)
            if (t.name == pName) return t.name.c_str();
        return nullptr;
    }

    HRESULT SetValue(D3DXHANDLE h, LPCVOID pData, UINT Bytes) override
    {
        ParameterState* p = valueParameter(h);
        if (!p || !pData || Bytes != p->decl.size) return D3DERR_INVALIDCALL;
        std::memcpy(&mValues[p->valueOffset], pData, Bytes);
        markDirty(*p);
        return D3D_OK;
    }

    HRESULT GetValue(D3DXHANDLE h, LPVOID pData, UINT Bytes) override
    {
        ParameterState* p = valueParameter(h);
        if (!p || !pData || Bytes != p->decl.size) return D3DERR_INVALIDCALL;
        std::memcpy(pData, &mValues[p->valueOffset], Bytes);
        return D3D_OK;
    }

    HRESULT SetFloat(D3DXHANDLE h, FLOAT f) override
    {
        ParameterState* p = vectorParameter(h);
        if (!p) return D3DERR_INVALIDCALL;
        mValues[p->valueOffset] = f;
        markDirty(*p);
        return D3D_OK;
    }

    HRESULT GetFloat(D3DXHANDLE h, FLOAT* pf) override
    {
        ParameterState* p = vectorParameter(h);
        if (!p || !pf) return D3DERR_INVALIDCALL;
        *pf = mValues[p->valueOffset];
        return D3D_OK;
    }

    HRESULT SetVector(D3DXHANDLE h, const D3DXVECTOR4* v) override
    {
        ParameterState* p = vectorParameter(h);
        if (!p || !v) return D3DERR_INVALIDCALL;
        std::memcpy(&mValues[p->valueOffset], &v->x, p->decl.size);
        markDirty(*p);
        return D3D_OK;
    }

    HRESULT GetVector(D3DXHANDLE h, D3DXVECTOR4* v) override
    {
        ParameterState* p = vectorParameter(h);
        if (!p || !v) return D3DERR_INVALIDCALL;
        *v = D3DXVECTOR4(0, 0, 0, 0);
        std::memcpy(&v->x, &mValues[p->valueOffset], p->decl.size);
        return D3D_OK;
    }

    HRESULT SetMatrix(D3DXHANDLE h, const D3DXMATRIX* m) override
    {
        ParameterState* p = valueParameter(h);
        if (!p || !m || p->decl.type != fx::ValueType::Float4x4) return D3DERR_INVALIDCALL;
        std::memcpy(&mValues[p->valueOffset], &m->_11, 64);
        markDirty(*p);
        return D3D_OK;
    }

    HRESULT GetMatrix(D3DXHANDLE h, D3DXMATRIX* m) override
    {
        ParameterState* p = valueParameter(h);
        if (!p || !m || p->decl.type != fx::ValueType::Float4x4) return D3DERR_INVALIDCALL;
        std::memcpy(&m->_11, &mValues[p->valueOffset], 64);
        return D3D_OK;
    }

    HRESULT SetTexture(D3DXHANDLE h, IDirect3DBaseTexture9* texture) override
    {
        ParameterState* p = textureParameter(h);
        if (!p) return D3DERR_INVALIDCALL;
        if (texture) texture->AddRef();
        if (p->texture) p->texture->Release();
        p->texture = texture;
        p->textureDirty = true;
        mAnyTextureDirty = true;
        return D3D_OK;
    }

    HRESULT GetTexture(D3DXHANDLE h, IDirect3DBaseTexture9** ppTexture) override
    {
        ParameterState* p = textureParameter(h);
        if (!p || !ppTexture) return D3DERR_INVALIDCALL;
        *ppTexture = p->texture;
        if (p->texture) p->texture->AddRef();
        return D3D_OK;
    }

    // ---- the effect -----------------------------------------------------------------------------

    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override
    {
        if (!ppDevice) return D3DERR_INVALIDCALL;
        *ppDevice = mDevice;
        mDevice->AddRef();
        return D3D_OK;
    }

    // GL programs and uniform values outlive a device reset; after one, everything is sent again
    // in case the device rebuilt its GL state.
    HRESULT OnLostDevice() override { return D3D_OK; }
    HRESULT OnResetDevice() override
    {
        for (LinkedProgram& g : mPrograms) {
            std::fill(g.dirty.begin(), g.dirty.end(), 1);
            g.anyDirty = true;
        }
        return D3D_OK;
    }

    HRESULT SetTechnique(D3DXHANDLE h) override
    {
        int t = techniqueIndex(h);
        if (t < 0 || mBegun) return D3DERR_INVALIDCALL;
        mCurrentTechnique = t;
        return D3D_OK;
    }

    D3DXHANDLE GetCurrentTechnique() override
    {
        return mCurrentTechnique < 0 ? nullptr : mTechniques[mCurrentTechnique].name.c_str();
    }

    HRESULT Begin(UINT* pPasses, DWORD Flags) override
    {
        if (mCurrentTechnique < 0 || mBegun) return D3DERR_INVALIDCALL;
        TechniqueState& t = mTechniques[mCurrentTechnique];
        mSaving = (Flags & D3DXFX_DONOTSAVESTATE) == 0;
        if (mSaving) {
            for (SavedRenderState& s : t.saved) mDevice->GetRenderState(s.state, &s.value);
            if ((Flags & D3DXFX_DONOTSAVESAMPLERSTATE) == 0)
                for (SavedSamplerState& s : mSavedSamplers) mDevice->GetSamplerState(s.stage, s.state, &s.value);
        }
        mSavingSamplers = mSaving && (Flags & D3DXFX_DONOTSAVESAMPLERSTATE) == 0;
        mBegun = true;
        if (pPasses) *pPasses = static_cast<UINT>(t.passes.size());
        return D3D_OK;
    }

    HRESULT BeginPass(UINT Pass) override
    {
        if (!mBegun || mPass >= 0 || Pass >= mTechniques[mCurrentTechnique].passes.size()) return D3DERR_INVALIDCALL;
        const PassState& pass = mTechniques[mCurrentTechnique].passes[Pass];
        mPass = static_cast<int>(Pass);
        for (const fx::RenderSetting& s : pass.states) mDevice->SetRenderState(s.state, s.value);
        for (ParameterState& p : mParameters) {
            if (p.decl.stage < 0) continue;
            DWORD stage = static_cast<DWORD>(p.decl.stage);
            mDevice->SetTexture(stage, p.texture);
            p.textureDirty = false;
            for (const fx::SamplerSetting& s : p.decl.samplerStates) mDevice->SetSamplerState(stage, s.state, s.value);
        }
        mAnyTextureDirty = false;
        LinkedProgram& g = mPrograms[pass.linkedProgram];
        D3D9_SetProgram(mDevice, g.program);
        upload(g);
        return D3D_OK;
    }

    HRESULT CommitChanges() override
    {
        if (mPass < 0) return D3DERR_INVALIDCALL;
        if (mAnyTextureDirty) {
            for (ParameterState& p : mParameters)
                if (p.textureDirty) {
                    mDevice->SetTexture(static_cast<DWORD>(p.decl.stage), p.texture);
                    p.textureDirty = false;
                }
            mAnyTextureDirty = false;
        }
        upload(mPrograms[mTechniques[mCurrentTechnique].passes[mPass].linkedProgram]);
        return D3D_OK;
    }

    HRESULT EndPass() override
    {
        if (mPass < 0) return D3DERR_INVALIDCALL;
        mPass = -1;
        return D3D_OK;
    }

    HRESULT End() override
    {
        if (!mBegun) return D3DERR_INVALIDCALL;
        if (mSaving) {
            for (const SavedRenderState& s : mTechniques[mCurrentTechnique].saved)
                mDevice->SetRenderState(s.state, s.value);
            if (mSavingSamplers)
                for (const SavedSamplerState& s : mSavedSamplers) mDevice->SetSamplerState(s.stage, s.state, s.value);
        }
        D3D9_SetProgram(mDevice, nullptr);
        mPass = -1;
        mBegun = false;
        return D3D_OK;
    }

private:
    // Every program of the file, each once, in the device's dialect.
    bool compileStages(const fx::EffectDesc& desc, std::string_view file, std::string_view defines, std::string* errors)
    {
        D3D9ProgramDialect dialect = D3D9_ProgramDialect(mDevice);
        mStages.resize(desc.programs.size());
        bool ok = true;
        for (size_t i = 0; i < desc.programs.size(); ++i) {
            const fx::Program& p = desc.programs[i];
            std::string log;
            if (!fx::CompileStage(p.source, defines, p.entry, p.vertex, dialect, &mStages[i], &log)) {
                AppendLog(log, file, p.line, errors);
                ok = false;
            }
        }
        return ok;
    }

    // One linked program per distinct pair of programs; -1 when it does not link.
    int findOrCreateProgram(const fx::Pass& pass, std::string_view file, std::string* errors)
    {
        for (size_t i = 0; i < mPrograms.size(); ++i)
            if (mPrograms[i].vertex == pass.vertexProgram && mPrograms[i].pixel == pass.pixelProgram)
                return mPrograms[i].program ? static_cast<int>(i) : -1;
        const fx::CompiledStage& vs = mStages[pass.vertexProgram];
        const fx::CompiledStage& ps = mStages[pass.pixelProgram];
        std::vector<std::string> names;
        std::vector<D3D9ProgramInput> inputs;
        for (size_t i = 0; i < vs.inputs.size(); ++i) names.push_back(fx::StageInputName(i));
        for (size_t i = 0; i < vs.inputs.size(); ++i)
            inputs.push_back({names[i].c_str(), vs.inputs[i].usage, vs.inputs[i].usageIndex});
        LinkedProgram g;
        g.vertex = pass.vertexProgram;
        g.pixel = pass.pixelProgram;
        std::string log;
        HRESULT hr = D3D9_CreateProgram(mDevice, vs.glsl.c_str(), ps.glsl.c_str(), inputs.data(),
                                        static_cast<UINT>(inputs.size()), &g.program, &log);
        if (FAILED(hr)) {
            g.program = nullptr;
            size_t before = errors->size();
            AppendLog(log, file, pass.line, errors);
            if (errors->size() == before) AppendLog("the programs of this pass do not link", file, pass.line, errors);
        }
        mPrograms.push_back(std::move(g));
        return mPrograms.back().program ? static_cast<int>(mPrograms.size() - 1) : -1;
    }

    // The place of every constant each linked program reads; samplers get their stage once here.
    void findUniforms(const fx::EffectDesc& desc)
    {
        std::unordered_map<std::string_view, int> byName;
        for (size_t i = 0; i < mParameters.size(); ++i) byName[mParameters[i].decl.name] = static_cast<int>(i);
        for (size_t gi = 0; gi < mPrograms.size(); ++gi) {
            LinkedProgram& g = mPrograms[gi];
            for (const fx::Sampler& s : desc.samplers) {
                int loc = D3D9_ConstantLocation(g.program, fx::SamplerUniformName(s.name).c_str());
                D3D9_SetSampler(g.program, loc, static_cast<UINT>(mParameters[s.texture].decl.stage));
            }
            for (int stage = 0; stage < 2; ++stage) {
                const fx::CompiledStage& compiled = mStages[stage == 0 ? g.vertex : g.pixel];
                g.arrays[stage].assign(size_t(compiled.constantVectors) * 4, 0.0f);
                g.arrayLocation[stage] = D3D9_ConstantLocation(g.program, fx::ConstantArrayName(stage == 0));
                for (const fx::ConstantPlace& place : compiled.constants) {
                    auto it = byName.find(place.parameter);
                    if (it == byName.end()) continue; // not a parameter of the file: nothing sets it
                    ParameterState& p = mParameters[it->second];
                    UINT offset = p.valueOffset, floats = p.decl.size / 4;
                    if (p.decl.type == fx::ValueType::Struct) {
                        const fx::Member* member = nullptr;
                        for (const fx::Member& m : desc.structs[p.decl.structIndex].members)
                            if (m.name == place.member) member = &m;
                        if (!member) continue;
                        offset += member->offset / 4;
                        floats = fx::BasicTypeSize(member->type) / 4;
                    }
                    bool matrix = floats == 16 && place.floats == 16;
                    if (place.offset / 4 + std::min(floats, place.floats) > g.arrays[stage].size()) continue;
                    p.uses.push_back({static_cast<int>(gi), static_cast<int>(g.uniforms.size())});
                    g.uniforms.push_back({stage, place.offset / 4, offset, std::min(floats, place.floats),
                                          matrix && place.rowMajor});
                }
            }
            g.dirty.assign(g.uniforms.size(), 1);
            g.anyDirty = true;
        }
    }

    void markDirty(const ParameterState& p)
    {
        for (auto [g, u] : p.uses) {
            mPrograms[g].dirty[u] = 1;
            mPrograms[g].anyDirty = true;
        }
    }

    void upload(LinkedProgram& g)
    {
        if (!g.anyDirty) return;
        bool changed[2] = {false, false};
        for (size_t i = 0; i < g.uniforms.size(); ++i) {
            if (!g.dirty[i]) continue;
            const Uniform& u = g.uniforms[i];
            const float* v = &mValues[u.valueOffset];
            float* to = &g.arrays[u.stage][u.arrayOffset];
            if (u.transpose) {
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c) to[c * 4 + r] = v[r * 4 + c];
            } else {
                std::copy(v, v + u.floats, to);
            }
            changed[u.stage] = true;
            g.dirty[i] = 0;
        }
        for (int stage = 0; stage < 2; ++stage)
            if (changed[stage])
                D3D9_SetVectors(g.program, g.arrayLocation[stage], static_cast<UINT>(g.arrays[stage].size() / 4),
                                g.arrays[stage].data());
        g.anyDirty = false;
    }

    int parameterIndex(D3DXHANDLE h) const
    {
        if (!h) return -1;
        auto it = mHandles.find(h);
        return it == mHandles.end() ? -1 : it->second;
    }

    int techniqueIndex(D3DXHANDLE h) const
    {
        if (!h) return -1;
        auto it = mHandles.find(h);
        return it == mHandles.end() || it->second >= 0 ? -1 : -1 - it->second;
    }

    ParameterState* valueParameter(D3DXHANDLE h)
    {
        int i = parameterIndex(h);
        if (i < 0 || mParameters[i].decl.stage >= 0) return nullptr;
        return &mParameters[i];
    }

    ParameterState* vectorParameter(D3DXHANDLE h)
    {
        ParameterState* p = valueParameter(h);
        if (!p || p->decl.type == fx::ValueType::Float4x4 || p->decl.type == fx::ValueType::Struct) return nullptr;
        return p;
    }

    ParameterState* textureParameter(D3DXHANDLE h)
    {
        int i = parameterIndex(h);
        if (i < 0 || mParameters[i].decl.stage < 0) return nullptr;
        return &mParameters[i];
    }

    IDirect3DDevice9* mDevice;
    std::vector<ParameterState> mParameters;
    std::vector<float> mValues;
    std::vector<fx::CompiledStage> mStages; // per program of the file
    std::vector<LinkedProgram> mPrograms;
    std::vector<TechniqueState> mTechniques;
    std::vector<SavedSamplerState> mSavedSamplers;
    // Handle -> parameter index (>= 0) or technique (-1 - index).
    std::unordered_map<D3DXHANDLE, int> mHandles;
    int mCurrentTechnique = -1;
    bool mBegun = false;
    bool mSaving = false;
    bool mSavingSamplers = false;
    int mPass = -1;
    bool mAnyTextureDirty = false;
};

HRESULT GiveErrors(const std::string& text, LPD3DXBUFFER* ppErrors)
{
    if (!ppErrors) return D3D_OK;
    *ppErrors = nullptr;
    if (FAILED(D3DXCreateBuffer(static_cast<DWORD>(text.size() + 1), ppErrors))) return E_OUTOFMEMORY;
    std::memcpy((*ppErrors)->GetBufferPointer(), text.c_str(), text.size() + 1);
    return D3D_OK;
}

HRESULT CreateEffect(IDirect3DDevice9* device, std::string_view source, std::string_view file,
                     const D3DXMACRO* defines, LPD3DXEFFECT* ppEffect, LPD3DXBUFFER* ppErrors)
{
    fx::EffectDesc desc;
    std::string errors;
    if (!fx::ParseEffect(source, file, &desc, &errors)) {
        GiveErrors(errors, ppErrors);
        return E_FAIL;
    }
    std::string defineText;
    for (const D3DXMACRO* m = defines; m && m->Name; ++m)
        defineText += std::string("#define ") + m->Name + " " + (m->Definition ? m->Definition : "") + "\n";
    auto effect = std::unique_ptr<Effect>(new (std::nothrow) Effect(device));
    if (!effect) return E_OUTOFMEMORY;
    if (!effect->build(desc, file, defineText, &errors)) {
        GiveErrors(errors, ppErrors);
        return E_FAIL;
    }
    *ppEffect = effect.release();
    return D3D_OK;
}

} // namespace

HRESULT WINAPI D3DXCreateEffectFromFile(IDirect3DDevice9* pDevice, LPCSTR pSrcFile, const D3DXMACRO* pDefines,
                                        LPD3DXINCLUDE, DWORD, LPD3DXEFFECTPOOL pPool, LPD3DXEFFECT* ppEffect,
                                        LPD3DXBUFFER* ppCompilationErrors)
{
    if (ppCompilationErrors) *ppCompilationErrors = nullptr;
    if (!pDevice || !pSrcFile || !ppEffect || pPool) return D3DERR_INVALIDCALL;
    *ppEffect = nullptr;
    lvfail::Clear();
    lvfile::FileBytes bytes;
    std::string why;
    if (!lvfile::ReadRegularFile(pSrcFile, lvbudget::kMaxEffectFileBytes, &bytes, &why)) {
        lvfail::SetForFile(pSrcFile, why);
        GiveErrors(std::string(pSrcFile) + ": cannot read the effect file: " + why + "\n", ppCompilationErrors);
        return D3DERR_NOTFOUND;
    }
    std::string_view source(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return CreateEffect(pDevice, source, pSrcFile, pDefines, ppEffect, ppCompilationErrors);
}

HRESULT WINAPI D3DXCreateEffect(IDirect3DDevice9* pDevice, LPCVOID pSrcData, UINT SrcDataLen,
                                const D3DXMACRO* pDefines, LPD3DXINCLUDE, DWORD, LPD3DXEFFECTPOOL pPool,
                                LPD3DXEFFECT* ppEffect, LPD3DXBUFFER* ppCompilationErrors)
{
    if (ppCompilationErrors) *ppCompilationErrors = nullptr;
    if (!pDevice || (!pSrcData && SrcDataLen) || !ppEffect || pPool) return D3DERR_INVALIDCALL;
    *ppEffect = nullptr;
    std::string_view source(static_cast<const char*>(pSrcData), SrcDataLen);
    return CreateEffect(pDevice, source, "memory", pDefines, ppEffect, ppCompilationErrors);
}

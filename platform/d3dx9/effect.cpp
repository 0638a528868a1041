// ID3DXEffect on the device's GL programs: parameter values live in one CPU block, each GL program
// keeps a dirty flag per uniform, and only what changed is uploaded at BeginPass or CommitChanges.
#include <d3dx9effect.h>

#include "d3d9/d3dx_support.h"
#include "d3dx9/effect_parser.h"
#include "common/budget.h"
#include "common/failure.h"
#include "common/file_read.h"
#include "win32/com_object.h"

#include <cstdint>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

// One uniform of one GL program: a basic value or one member of a structure.
struct Uniform {
    int location;
    fx::ValueType type;
    UINT valueOffset; // in floats, into Effect::mValues
};

struct GLProgram {
    D3D9Program* program = nullptr;
    int vertex = -1, pixel = -1; // program indices of the file
    std::vector<Uniform> uniforms;
    std::vector<unsigned char> dirty; // per uniform
    bool anyDirty = true;
};

struct ParameterState {
    fx::Parameter decl;
    UINT valueOffset = 0; // in floats
    IDirect3DBaseTexture9* texture = nullptr;
    bool textureDirty = false;
    // (GL program, uniform) pairs that hold this parameter, to mark dirty when it is set.
    std::vector<std::pair<int, int>> uses;
};

struct PassState {
    int glProgram;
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

void AppendLine(std::string* out, std::string_view file, int line, std::string_view message)
{
    out->append(file);
    out->push_back('(');
    out->append(std::to_string(line));
    out->append("): ");
    out->append(message);
    out->push_back('\n');
}

bool ReadNumber(std::string_view s, size_t* pos, int* value)
{
    size_t start = *pos;
    long v = 0;
    while (*pos < s.size() && s[*pos] >= '0' && s[*pos] <= '9' && *pos - start < 9) v = v * 10 + (s[(*pos)++] - '0');
    *value = static_cast<int>(v);
    return *pos > start;
}

// Rewrites a driver message line "S:L(C): text" (Mesa), "S(L) : text" (NVIDIA) or
// "ERROR: S:L: text" as "file(L): text", keeping the device's "vertex program: " (or pixel,
// link) label in front of the text; lines of the generated part, and lines in no known form, go
// to fallbackLine.
void MapDriverLine(std::string_view line, std::string_view file, int fallbackLine, std::string* out)
{
    std::string_view label, body = line;
    for (std::string_view prefix : {"vertex program: ", "pixel program: ", "link: "})
        if (body.substr(0, prefix.size()) == prefix) {
            label = prefix;
            body.remove_prefix(prefix.size());
        }
    for (std::string_view prefix : {"ERROR: ", "WARNING: "})
        if (body.substr(0, prefix.size()) == prefix) body.remove_prefix(prefix.size());
    size_t pos = 0;
    int source = 0, fileLine = 0;
    if (ReadNumber(body, &pos, &source) && pos < body.size()) {
        size_t after = std::string_view::npos;
        if (body[pos] == ':') {
            ++pos;
            if (ReadNumber(body, &pos, &fileLine)) {
                if (pos < body.size() && body[pos] == '(') {
                    int column;
                    ++pos;
                    if (ReadNumber(body, &pos, &column) && body.substr(pos, 2) == "):") after = pos + 2;
                } else if (pos < body.size() && body[pos] == ':') {
                    after = pos + 1;
                }
            }
        } else if (body[pos] == '(') {
            ++pos;
            if (ReadNumber(body, &pos, &fileLine) && body.substr(pos, 1) == ")") {
                after = pos + 1;
                while (after < body.size() && (body[after] == ' ' || body[after] == ':')) ++after;
            }
        }
        if (after != std::string_view::npos) {
            std::string_view text = body.substr(after);
            while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
            AppendLine(out, file, source == fx::kProgramTextSource ? fileLine : fallbackLine,
                       std::string(label) + std::string(text));
            return;
        }
    }
    AppendLine(out, file, fallbackLine, line);
}

void MapDriverLog(std::string_view log, std::string_view file, int fallbackLine, std::string* out)
{
    while (!log.empty()) {
        size_t end = log.find('\n');
        std::string_view line = log.substr(0, end);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\0')) line.remove_suffix(1);
        if (!line.empty()) MapDriverLine(line, file, fallbackLine, out);
        if (end == std::string_view::npos) break;
        log.remove_prefix(end + 1);
    }
}

class Effect final : public ComObject<ID3DXEffect> {
public:
    explicit Effect(IDirect3DDevice9* device) : mDevice(device) { mDevice->AddRef(); }

    ~Effect()
    {
        for (ParameterState& p : mParameters)
            if (p.texture) p.texture->Release();
        for (GLProgram& g : mPrograms)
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

        bool ok = true;
        for (const fx::Technique& t : desc.techniques) {
            TechniqueState ts;
            ts.name = t.name;
            for (const fx::Pass& pass : t.passes) {
                int g = findOrCreateProgram(desc, pass, file, defines, errors);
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
        for (GLProgram& g : mPrograms) {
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
        GLProgram& g = mPrograms[pass.glProgram];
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
        upload(mPrograms[mTechniques[mCurrentTechnique].passes[mPass].glProgram]);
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
    // One GL program per distinct pair of programs; -1 when it does not compile.
    int findOrCreateProgram(const fx::EffectDesc& desc, const fx::Pass& pass, std::string_view file,
                            std::string_view defines, std::string* errors)
    {
        for (size_t i = 0; i < mPrograms.size(); ++i)
            if (mPrograms[i].vertex == pass.vertexProgram && mPrograms[i].pixel == pass.pixelProgram)
                return mPrograms[i].program ? static_cast<int>(i) : -1;
        const fx::Program& vs = desc.programs[pass.vertexProgram];
        const fx::Program& ps = desc.programs[pass.pixelProgram];
        std::string vsSource = fx::BuildProgramSource(desc, vs, defines);
        std::string psSource = fx::BuildProgramSource(desc, ps, defines);
        std::vector<D3D9ProgramInput> inputs;
        for (const fx::ProgramInput& in : vs.inputs) inputs.push_back({in.name.c_str(), in.usage, in.usageIndex});
        GLProgram g;
        g.vertex = pass.vertexProgram;
        g.pixel = pass.pixelProgram;
        std::string log;
        HRESULT hr = D3D9_CreateProgram(mDevice, vsSource.c_str(), psSource.c_str(), inputs.data(),
                                          static_cast<UINT>(inputs.size()), &g.program, &log);
        if (FAILED(hr)) {
            g.program = nullptr;
            size_t before = errors->size();
            MapDriverLog(log, file, pass.line, errors);
            if (errors->size() == before)
                AppendLine(errors, file, pass.line, "the programs of this pass do not compile or link");
        }
        mPrograms.push_back(std::move(g));
        return mPrograms.back().program ? static_cast<int>(mPrograms.size() - 1) : -1;
    }

    // Locations of every parameter in every GL program; samplers get their stage once here.
    void findUniforms(const fx::EffectDesc& desc)
    {
        for (size_t gi = 0; gi < mPrograms.size(); ++gi) {
            GLProgram& g = mPrograms[gi];
            for (size_t pi = 0; pi < mParameters.size(); ++pi) {
                ParameterState& p = mParameters[pi];
                if (p.decl.stage >= 0) {
                    int loc = D3D9_ConstantLocation(g.program, p.decl.name.c_str());
                    D3D9_SetSampler(g.program, loc, static_cast<UINT>(p.decl.stage));
                    continue;
                }
                auto add = [&](const std::string& name, fx::ValueType type, UINT offset) {
                    int loc = D3D9_ConstantLocation(g.program, name.c_str());
                    if (loc < 0) return; // not used by this program
                    p.uses.push_back({static_cast<int>(gi), static_cast<int>(g.uniforms.size())});
                    g.uniforms.push_back({loc, type, offset});
                };
                if (p.decl.type == fx::ValueType::Struct) {
                    for (const fx::Member& m : desc.structs[p.decl.structIndex].members)
                        add(p.decl.name + "." + m.name, m.type, p.valueOffset + m.offset / 4);
                } else {
                    add(p.decl.name, p.decl.type, p.valueOffset);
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

    void upload(GLProgram& g)
    {
        if (!g.anyDirty) return;
        for (size_t i = 0; i < g.uniforms.size(); ++i) {
            if (!g.dirty[i]) continue;
            const Uniform& u = g.uniforms[i];
            const float* v = &mValues[u.valueOffset];
            switch (u.type) {
            case fx::ValueType::Float: D3D9_SetFloats(g.program, u.location, 1, v); break;
            case fx::ValueType::Float2: D3D9_SetFloats(g.program, u.location, 2, v); break;
            case fx::ValueType::Float3: D3D9_SetFloats(g.program, u.location, 3, v); break;
            case fx::ValueType::Float4: D3D9_SetFloats(g.program, u.location, 4, v); break;
            case fx::ValueType::Float4x4: D3D9_SetMatrix(g.program, u.location, v); break;
            default: break;
            }
            g.dirty[i] = 0;
        }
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
    std::vector<GLProgram> mPrograms;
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

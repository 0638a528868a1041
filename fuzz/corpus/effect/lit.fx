// lit surface
struct DirLight { float4 ambient; float4 diffuse; float4 spec; float3 dirW; };
struct Mtrl { float4 ambient; float4 diffuse; float4 spec; float specPower; };
uniform extern float4x4 gWVP;
DirLight gLight;
Mtrl gMtrl;
float2 gOffset = {0.25, -1e-1};
texture gTex < string name = "sand.dds"; >;
texture gEnvMap;
float gUnused = 3;
static const float kHalf = 0.5f;
sampler TexS = sampler_state { Texture = <gTex>; MinFilter = ANISOTROPIC; MaxAnisotropy = 8; AddressU = CLAMP; addressv = mirror; };
sampler EnvS = sampler_state { Texture = <gEnvMap>; };
/* two
   lines */
struct VSOut { float4 pos : POSITION0; float2 tex : TEXCOORD0; };
VSOut VS(float3 posL : POSITION0, float2 tex : TEXCOORD3)
{
    VSOut o;
    o.pos = mul(float4(posL, 1.0f), gWVP);
    o.tex = tex + gOffset;
    return o;
}
float4 Shade(float2 t) { return tex2D(TexS, t) * kHalf + texCUBE(EnvS, float3(t, 1)); }
float4 PS(float2 tex : TEXCOORD0) : COLOR { return Shade(tex) * gMtrl.diffuse; }
technique Tech < string note = "two passes"; >
{
    pass P0
    {
        VertexShader = compile vs_2_0 VS();
        PixelShader = compile ps_2_0 PS();
        ZFunc = LESSEQUAL;
        cullmode = none;
        ColorWriteEnable = RED | ALPHA;
        StencilMask = 0xF0;
        DepthBias = -0.5;
    }
    pass { vertexShader = compile vs_2_0 VS(); pixelShader = compile ps_2_0 PS(); }
}

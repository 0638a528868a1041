// The terrain: three ground textures blended by the blend map, lit by the sun.

uniform extern float4x4 gViewProj;
uniform extern float3 gDirToSunW;

uniform extern texture gTex0;
uniform extern texture gTex1;
uniform extern texture gTex2;
uniform extern texture gBlendMap;

sampler Tex0S = sampler_state
{
    Texture = <gTex0>;
    MinFilter = ANISOTROPIC;
    MagFilter = LINEAR;
    MipFilter = LINEAR;
    MaxAnisotropy = 8;
    AddressU = WRAP;
    AddressV = WRAP;
};
sampler Tex1S = sampler_state
{
    Texture = <gTex1>;
    MinFilter = ANISOTROPIC;
    MagFilter = LINEAR;
    MipFilter = LINEAR;
    MaxAnisotropy = 8;
    AddressU = WRAP;
    AddressV = WRAP;
};
sampler Tex2S = sampler_state
{
    Texture = <gTex2>;
    MinFilter = ANISOTROPIC;
    MagFilter = LINEAR;
    MipFilter = LINEAR;
    MaxAnisotropy = 8;
    AddressU = WRAP;
    AddressV = WRAP;
};
sampler BlendMapS = sampler_state
{
    Texture = <gBlendMap>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = LINEAR;
    AddressU = CLAMP;
    AddressV = CLAMP;
};

struct OutputVS
{
    float4 posH         : POSITION0;
    float2 tiledTex     : TEXCOORD0;
    float2 nonTiledTex  : TEXCOORD1;
    float  shade        : TEXCOORD2;
};

OutputVS TerrainVS(float3 posW : POSITION0, float3 normalW : NORMAL0, float2 tex0 : TEXCOORD0)
{
    OutputVS outVS = (OutputVS)0;
    outVS.posH = mul(float4(posW, 1.0f), gViewProj);
    // One texture-coordinate unit spans the whole terrain: the ground textures repeat across it,
    // the blend map covers it once.
    outVS.tiledTex = tex0 * 24.0f;
    outVS.nonTiledTex = tex0;
    outVS.shade = saturate(max(dot(normalize(normalW), normalize(gDirToSunW)), 0.0f) + 0.3f);
    return outVS;
}

float4 TerrainPS(float2 tiledTex : TEXCOORD0, float2 nonTiledTex : TEXCOORD1, float shade : TEXCOORD2) : COLOR
{
    float3 c0 = tex2D(Tex0S, tiledTex).rgb;
    float3 c1 = tex2D(Tex1S, tiledTex).rgb;
    float3 c2 = tex2D(Tex2S, tiledTex).rgb;
    float3 B = tex2D(BlendMapS, nonTiledTex).rgb;

    float totalInverse = 1.0f / max(B.r + B.g + B.b, 1e-4f);
    float3 colour = (c0 * B.r + c1 * B.g + c2 * B.b) * totalInverse;
    return float4(colour * shade, 1.0f);
}

technique TerrainTech
{
    pass P0
    {
        vertexShader = compile vs_2_0 TerrainVS();
        pixelShader  = compile ps_2_0 TerrainPS();
        ZEnable = TRUE;
        ZFunc = LESSEQUAL;
        ZWriteEnable = TRUE;
        CullMode = CCW;
        AlphaBlendEnable = FALSE;
    }
}

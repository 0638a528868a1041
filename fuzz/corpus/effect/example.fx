
// A lit, textured surface.
struct Mtrl { float4 ambient; float4 diffuse; float4 spec; float specPower; };

uniform extern float4x4 gWVP;
uniform extern Mtrl gMtrl;
uniform extern float3 gLightDir = {0.0, -1.0, 0.0};
uniform extern texture gTex;

sampler TexS = sampler_state
{
    Texture = <gTex>;
    MinFilter = LINEAR; MagFilter = LINEAR; MipFilter = LINEAR;
    AddressU = WRAP; AddressV = WRAP;
};

struct OutputVS
{
    float4 posH  : POSITION0;
    float3 normal : TEXCOORD0;
    float2 tex0  : TEXCOORD1;
};

OutputVS LitVS(float3 posL : POSITION0, float3 normalL : NORMAL0, float2 tex0 : TEXCOORD0)
{
    OutputVS outVS = (OutputVS)0;
    outVS.posH = mul(float4(posL, 1.0f), gWVP);
    outVS.normal = normalL;
    outVS.tex0 = tex0;
    return outVS;
}

float4 LitPS(float3 normal : TEXCOORD0, float2 tex0 : TEXCOORD1) : COLOR
{
    float s = max(dot(normalize(normal), -gLightDir), 0.0f);
    float4 texColor = tex2D(TexS, tex0);
    float3 colour = (gMtrl.ambient.rgb + s * gMtrl.diffuse.rgb) * texColor.rgb;
    return float4(colour + 0.1f, gMtrl.diffuse.a);
}

technique LitTech
{
    pass P0
    {
        vertexShader = compile vs_2_0 LitVS();
        pixelShader  = compile ps_2_0 LitPS();
        ZEnable = TRUE;
        ZFunc = LESSEQUAL;
        CullMode = NONE;
    }
}


// The sky: the cube map looked up along each direction of the sphere around the eye.

uniform extern float4x4 gWVP;
uniform extern texture gEnvMap;

// The finest level only: at the window's size a face's texel is about a pixel, so the levels
// below were never chosen.
sampler EnvMapS = sampler_state
{
    Texture = <gEnvMap>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = NONE;
    AddressU = CLAMP;
    AddressV = CLAMP;
    AddressW = CLAMP;
};

struct OutputVS
{
    float4 posH   : POSITION0;
    float3 envTex : TEXCOORD0;
};

OutputVS SkyVS(float3 posL : POSITION0)
{
    OutputVS outVS = (OutputVS)0;
    // z = w puts every sky pixel at the far value, whatever the sphere's radius.
    outVS.posH = mul(float4(posL, 1.0f), gWVP).xyww;
    outVS.envTex = posL;
    return outVS;
}

float4 SkyPS(float3 envTex : TEXCOORD0) : COLOR
{
    return texCUBE(EnvMapS, envTex);
}

technique SkyTech
{
    pass P0
    {
        vertexShader = compile vs_2_0 SkyVS();
        pixelShader  = compile ps_2_0 SkyPS();
        // Nothing clears the frame: the sky must win every pixel and leave depth at the far value.
        ZEnable = TRUE;
        ZFunc = ALWAYS;
        ZWriteEnable = TRUE;
        // The eye is inside the sphere, seeing its back faces.
        CullMode = NONE;
        AlphaBlendEnable = FALSE;
    }
}

// The water: two scrolled wave maps make one normal, which reflects the sky's cube map with a
// Fresnel weight and catches the sun's highlight.

struct Mtrl
{
    float4 ambient;
    float4 diffuse;
    float4 spec;
    float  specPower;
};

struct DirLight
{
    float4 ambient;
    float4 diffuse;
    float4 spec;
    float3 dirW;
};

uniform extern float4x4 gWorld;
uniform extern float4x4 gWorldInv;
uniform extern float4x4 gWVP;
uniform extern float3   gEyePosW;
uniform extern DirLight gLight;
uniform extern Mtrl     gMtrl;
uniform extern float2   gWaveMapOffset0;
uniform extern float2   gWaveMapOffset1;
uniform extern texture  gWaveMap0;
uniform extern texture  gWaveMap1;
uniform extern texture  gEnvMap;

// Mipmapped so that the waves neither shimmer nor show their tiling far away. One bilinear tap
// a map, from its nearest level: towards the horizon the waves blur into a calm, mirror-like
// sheet, as distant water looks.
sampler WaveMapS0 = sampler_state
{
    Texture = <gWaveMap0>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = POINT;
    AddressU = WRAP;
    AddressV = WRAP;
};
sampler WaveMapS1 = sampler_state
{
    Texture = <gWaveMap1>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = POINT;
    AddressU = WRAP;
    AddressV = WRAP;
};
// The reflection's level follows the lookup: near, where the waves bend the reflected direction
// little from one pixel to the next, the finest level, as sharp as the sky beside the water;
// far, where they scatter it, coarser ones.
sampler EnvMapS = sampler_state
{
    Texture = <gEnvMap>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = POINT;
    AddressU = CLAMP;
    AddressV = CLAMP;
    AddressW = CLAMP;
};

struct OutputVS
{
    float4 posH   : POSITION0;
    float3 toEyeW : TEXCOORD0;
    float4 tex01  : TEXCOORD1; // both wave maps' coordinates in one interpolated vector
};

OutputVS WaterVS(float3 posL : POSITION0, float2 tex0 : TEXCOORD0)
{
    OutputVS outVS = (OutputVS)0;
    outVS.posH = mul(float4(posL, 1.0f), gWVP);
    outVS.toEyeW = gEyePosW - mul(float4(posL, 1.0f), gWorld).xyz;
    outVS.tex01 = float4(tex0 + gWaveMapOffset0, tex0 + gWaveMapOffset1);
    return outVS;
}

float4 WaterPS(float3 toEyeW : TEXCOORD0, float4 tex01 : TEXCOORD1) : COLOR
{
    // The maps are tangent space with z out of the surface; the surface lies in the xz plane.
    float3 n0 = tex2D(WaveMapS0, tex01.xy).rgb * 2.0f - 1.0f;
    float3 n1 = tex2D(WaveMapS1, tex01.zw).rgb * 2.0f - 1.0f;
    // Gentle waves: steep normals would reflect the land below the horizon as green speckles.
    float2 slope = (n0.xy + n1.xy) * 0.6f;
    float3 normalW = normalize(float3(slope.x, n0.z + n1.z, -slope.y));

    float3 toEye = normalize(toEyeW);
    float3 lightVecW = -gLight.dirW; // a unit vector

    float3 reflected = reflect(-toEye, normalW);
    reflected.y = max(reflected.y, 0.02f);
    float3 envColor = texCUBE(EnvMapS, reflected).rgb;

    float cosView = saturate(dot(normalW, toEye));
    float grazing = 1.0f - cosView;
    float grazing2 = grazing * grazing;
    float fresnel = 0.12f + 0.88f * grazing2 * grazing2 * grazing;

    float diffuseFactor = max(dot(lightVecW, normalW), 0.0f);
    float3 body = gMtrl.ambient.rgb * gLight.ambient.rgb * 0.6f +
                  diffuseFactor * gMtrl.diffuse.rgb * gLight.diffuse.rgb * 0.5f;

    float3 h = normalize(lightVecW + toEye);
    float specFactor = pow(max(dot(normalW, h), 0.0f), gMtrl.specPower * 4.0f);
    float3 spec = specFactor * gMtrl.spec.rgb * gLight.spec.rgb * 1.6f;

    float3 colour = lerp(body, envColor, fresnel) + spec;
    return float4(colour, gMtrl.diffuse.a);
}

technique WaterTech
{
    pass P0
    {
        vertexShader = compile vs_2_0 WaterVS();
        pixelShader  = compile ps_2_0 WaterPS();
        ZEnable = TRUE;
        ZFunc = LESSEQUAL;
        ZWriteEnable = TRUE;
        CullMode = CCW;
        AlphaBlendEnable = TRUE;
        SrcBlend = SRCALPHA;
        DestBlend = INVSRCALPHA;
        BlendOp = ADD;
    }
}

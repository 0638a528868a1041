// The island and the palm trees: tangent-space normal mapping, diffuse texture, Phong specular.
// The island carries the u derivative of its texture mapping in the binormal and the v derivative
// in the tangent. The palm mesh has no tangent frame (those inputs read zero) and is lit by its
// vertex normal alone.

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

uniform extern float4x4 gWVP;
uniform extern float4x4 gWorldInv;
uniform extern float3   gEyePosW;
uniform extern DirLight gLight;
uniform extern Mtrl     gMtrl;
uniform extern texture  gTex;
uniform extern texture  gNormalMap;

sampler TexS = sampler_state
{
    Texture = <gTex>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = LINEAR;
    AddressU = WRAP;
    AddressV = WRAP;
};

// The normal map from its nearest level: its relief is faint next to the diffuse texture's
// colours, so the step between two levels does not show, and one level is half the sampling work.
sampler NormalMapS = sampler_state
{
    Texture = <gNormalMap>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = POINT;
    AddressU = WRAP;
    AddressV = WRAP;
};

// Three interpolated vectors: the way to the eye and the texture's u, the tangent and v, the
// normal and the handedness of the tangent frame (whose third vector the pixel rebuilds).
struct OutputVS
{
    float4 posH       : POSITION0;
    float4 toEyeU     : TEXCOORD0;
    float4 tangentV   : TEXCOORD1;
    float4 normalSign : TEXCOORD2;
};

OutputVS NormalMapVS(float3 posL : POSITION0, float3 tangentL : TANGENT0, float3 binormalL : BINORMAL0,
                     float3 normalL : NORMAL0, float2 tex0 : TEXCOORD0)
{
    OutputVS outVS = (OutputVS)0;
    outVS.posH = mul(float4(posL, 1.0f), gWVP);
    // The world matrix is the identity for everything this effect draws; directions go through
    // the inverse transpose, positions are already in world space.
    float3 n = normalize(mul(gWorldInv, float4(normalL, 0.0f)).xyz);
    float3 dpdu = mul(gWorldInv, float4(binormalL, 0.0f)).xyz;
    float3 dpdv = mul(gWorldInv, float4(tangentL, 0.0f)).xyz;
    // The tangent frame, made orthonormal here once a vertex rather than once a pixel; without
    // one (the palms) the tangent is zero and the normal map leaves the vertex normal as it is.
    float3 t = dpdu - dot(dpdu, n) * n;
    bool framed = dot(dpdu, dpdu) > 1e-8f && dot(dpdv, dpdv) > 1e-8f && dot(t, t) > 1e-12f;
    t = framed ? normalize(t) : float3(0.0f, 0.0f, 0.0f);
    outVS.toEyeU = float4(gEyePosW - posL, tex0.x);
    outVS.tangentV = float4(t, tex0.y);
    outVS.normalSign = float4(n, dot(cross(n, t), dpdv) < 0.0f ? -1.0f : 1.0f);
    return outVS;
}

float4 NormalMapPS(float4 toEyeU : TEXCOORD0, float4 tangentV : TEXCOORD1, float4 normalSign : TEXCOORD2) : COLOR
{
    float2 uv = float2(toEyeU.w, tangentV.w);
    float3 t = tangentV.xyz;
    float3 normal = normalSign.xyz;
    float3 b = normalSign.w * cross(normal, t);
    float3 nT = tex2D(NormalMapS, uv).rgb * 2.0f - 1.0f;
    // The map's z is positive, so with no tangent frame this is the vertex normal.
    float3 n = normalize(nT.x * t + nT.y * b + nT.z * normal);

    float3 toEye = normalize(toEyeU.xyz);
    float3 lightVecW = -gLight.dirW; // a unit vector

    float3 r = reflect(-lightVecW, n);
    float s = max(dot(lightVecW, n), 0.0f);
    float highlight = s > 0.0f ? pow(max(dot(r, toEye), 0.0f), gMtrl.specPower) : 0.0f;

    float3 spec = highlight * (gMtrl.spec * gLight.spec).rgb;
    float3 diffuse = s * (gMtrl.diffuse * gLight.diffuse).rgb;
    float3 ambient = (gMtrl.ambient * gLight.ambient).rgb * 0.55f;

    float4 texColor = tex2D(TexS, uv);
    float3 colour = (ambient + diffuse * 0.75f) * texColor.rgb + spec * 0.5f;
    return float4(colour, gMtrl.diffuse.a * texColor.a);
}

technique NormalMapTech
{
    pass P0
    {
        vertexShader = compile vs_2_0 NormalMapVS();
        pixelShader  = compile ps_2_0 NormalMapPS();
        ZEnable = TRUE;
        ZFunc = LESSEQUAL;
        ZWriteEnable = TRUE;
        // Every surface faces out, palm leaves included (a layer for each side): faces turned
        // away from the eye are hidden behind others and are not drawn.
        CullMode = CCW;
        AlphaBlendEnable = FALSE;
    }
}

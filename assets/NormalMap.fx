// The island and the palm trees: tangent-space normal mapping, diffuse texture, Phong specular.
// The island carries the u derivative of its texture mapping in the binormal and the v derivative
// in the tangent. The palm mesh has no tangent frame (those inputs read zero) and is lit by its
// vertex normal alone.

struct DirLight { float4 ambient; float4 diffuse; float4 spec; float3 dirW; };
struct Mtrl { float4 ambient; float4 diffuse; float4 spec; float specPower; };

float4x4 gWVP;
float4x4 gWorldInv;
float3 gEyePosW;
DirLight gLight;
Mtrl gMtrl;

texture gTex { MinFilter = LINEAR; MagFilter = LINEAR; MipFilter = LINEAR;
               AddressU = WRAP; AddressV = WRAP; };
texture gNormalMap { MinFilter = LINEAR; MagFilter = LINEAR; MipFilter = LINEAR;
                     AddressU = WRAP; AddressV = WRAP; };

vertexshader NormalMapVS(float3 aPosL : POSITION0, float3 aTangentL : TANGENT0, float3 aBinormalL : BINORMAL0,
                         float3 aNormalL : NORMAL0, float2 aTex0 : TEXCOORD0)
%{
out vec3 vToEyeW;
out vec3 vTangentW;
out vec3 vBitangentW;
out vec3 vNormalW;
out vec2 vTex0;
void main()
{
    gl_Position = vec4(aPosL, 1.0) * gWVP;
    // The world matrix is the identity for everything this effect draws; directions go through
    // the inverse transpose, positions are already in world space.
    vToEyeW = gEyePosW - aPosL;
    vec3 n = normalize((gWorldInv * vec4(aNormalL, 0.0)).xyz);
    vec3 dpdu = (gWorldInv * vec4(aBinormalL, 0.0)).xyz;
    vec3 dpdv = (gWorldInv * vec4(aTangentL, 0.0)).xyz;
    // The tangent frame, made orthonormal here once a vertex rather than once a pixel; without
    // one (the palms) it is zero and the normal map leaves the vertex normal as it is.
    vec3 t = dpdu - dot(dpdu, n) * n;
    vec3 b = dpdv - dot(dpdv, n) * n;
    bool framed = dot(dpdu, dpdu) > 1e-8 && dot(dpdv, dpdv) > 1e-8 && dot(t, t) > 1e-12;
    t = framed ? normalize(t) : vec3(0.0);
    b -= dot(b, t) * t;
    b = framed && dot(b, b) > 1e-12 ? normalize(b) : vec3(0.0);
    vTangentW = t;
    vBitangentW = b;
    vNormalW = n;
    vTex0 = aTex0;
}
%}

pixelshader NormalMapPS
%{
in vec3 vToEyeW;
in vec3 vTangentW;
in vec3 vBitangentW;
in vec3 vNormalW;
in vec2 vTex0;
out vec4 fragColor;

void main()
{
    vec3 nT = texture(gNormalMap, vTex0).rgb * 2.0 - 1.0;
    // The map's z is positive, so with no tangent frame this is the vertex normal.
    vec3 n = normalize(nT.x * vTangentW + nT.y * vBitangentW + nT.z * vNormalW);

    vec3 toEye = normalize(vToEyeW);
    vec3 lightVecW = -gLight.dirW;  // a unit vector

    vec3 r = reflect(-lightVecW, n);
    float s = max(dot(lightVecW, n), 0.0);
    float t = s > 0.0 ? pow(max(dot(r, toEye), 0.0), gMtrl.specPower) : 0.0;

    vec3 spec = t * (gMtrl.spec * gLight.spec).rgb;
    vec3 diffuse = s * (gMtrl.diffuse * gLight.diffuse).rgb;
    vec3 ambient = (gMtrl.ambient * gLight.ambient).rgb * 0.55;

    vec4 texColor = texture(gTex, vTex0);
    vec3 colour = (ambient + diffuse * 0.75) * texColor.rgb + spec * 0.5;
    fragColor = vec4(colour, gMtrl.diffuse.a * texColor.a);
}
%}

technique NormalMapTech
{
    pass P0
    {
        VertexShader = NormalMapVS;
        PixelShader = NormalMapPS;
        ZEnable = TRUE;
        ZFunc = LESSEQUAL;
        ZWriteEnable = TRUE;
        // Every surface faces out, palm leaves included (a layer for each side): faces turned
        // away from the eye are hidden behind others and are not drawn.
        CullMode = CCW;
        AlphaBlendEnable = FALSE;
    }
}

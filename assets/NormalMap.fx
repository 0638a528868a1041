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
// The normal map from its nearest level: its relief is faint next to the diffuse texture's
// colours, so the step between two levels does not show, and one level is half the sampling work.
texture gNormalMap { MinFilter = LINEAR; MagFilter = LINEAR; MipFilter = POINT;
                     AddressU = WRAP; AddressV = WRAP; };

vertexshader NormalMapVS(float3 aPosL : POSITION0, float3 aTangentL : TANGENT0, float3 aBinormalL : BINORMAL0,
                         float3 aNormalL : NORMAL0, float2 aTex0 : TEXCOORD0)
%{
// Three interpolated vectors: the way to the eye and the texture's u, the tangent and v, the
// normal and the handedness of the tangent frame (whose third vector the pixel rebuilds).
out vec4 vToEyeU;
out vec4 vTangentV;
out vec4 vNormalSign;
void main()
{
    gl_Position = vec4(aPosL, 1.0) * gWVP;
    // The world matrix is the identity for everything this effect draws; directions go through
    // the inverse transpose, positions are already in world space.
    vec3 n = normalize((gWorldInv * vec4(aNormalL, 0.0)).xyz);
    vec3 dpdu = (gWorldInv * vec4(aBinormalL, 0.0)).xyz;
    vec3 dpdv = (gWorldInv * vec4(aTangentL, 0.0)).xyz;
    // The tangent frame, made orthonormal here once a vertex rather than once a pixel; without
    // one (the palms) the tangent is zero and the normal map leaves the vertex normal as it is.
    vec3 t = dpdu - dot(dpdu, n) * n;
    bool framed = dot(dpdu, dpdu) > 1e-8 && dot(dpdv, dpdv) > 1e-8 && dot(t, t) > 1e-12;
    t = framed ? normalize(t) : vec3(0.0);
    vToEyeU = vec4(gEyePosW - aPosL, aTex0.x);
    vTangentV = vec4(t, aTex0.y);
    vNormalSign = vec4(n, dot(cross(n, t), dpdv) < 0.0 ? -1.0 : 1.0);
}
%}

pixelshader NormalMapPS
%{
in vec4 vToEyeU;
in vec4 vTangentV;
in vec4 vNormalSign;
out vec4 fragColor;

void main()
{
    vec2 uv = vec2(vToEyeU.w, vTangentV.w);
    vec3 t = vTangentV.xyz;
    vec3 normal = vNormalSign.xyz;
    vec3 b = vNormalSign.w * cross(normal, t);
    vec3 nT = texture(gNormalMap, uv).rgb * 2.0 - 1.0;
    // The map's z is positive, so with no tangent frame this is the vertex normal.
    vec3 n = normalize(nT.x * t + nT.y * b + nT.z * normal);

    vec3 toEye = normalize(vToEyeU.xyz);
    vec3 lightVecW = -gLight.dirW;  // a unit vector

    vec3 r = reflect(-lightVecW, n);
    float s = max(dot(lightVecW, n), 0.0);
    float highlight = s > 0.0 ? pow(max(dot(r, toEye), 0.0), gMtrl.specPower) : 0.0;

    vec3 spec = highlight * (gMtrl.spec * gLight.spec).rgb;
    vec3 diffuse = s * (gMtrl.diffuse * gLight.diffuse).rgb;
    vec3 ambient = (gMtrl.ambient * gLight.ambient).rgb * 0.55;

    vec4 texColor = texture(gTex, uv);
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

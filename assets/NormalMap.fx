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
out vec3 vPosW;
out vec3 vDpDuW;
out vec3 vDpDvW;
out vec3 vNormalW;
out vec2 vTex0;
void main()
{
    gl_Position = vec4(aPosL, 1.0) * gWVP;
    // The world matrix is the identity for everything this effect draws; directions go through
    // the inverse transpose, positions are already in world space.
    vPosW = aPosL;
    vDpDuW = (gWorldInv * vec4(aBinormalL, 0.0)).xyz;
    vDpDvW = (gWorldInv * vec4(aTangentL, 0.0)).xyz;
    vNormalW = (gWorldInv * vec4(aNormalL, 0.0)).xyz;
    vTex0 = aTex0;
}
%}

pixelshader NormalMapPS
%{
in vec3 vPosW;
in vec3 vDpDuW;
in vec3 vDpDvW;
in vec3 vNormalW;
in vec2 vTex0;
out vec4 fragColor;

void main()
{
    vec3 n = normalize(vNormalW);
    if (dot(vDpDuW, vDpDuW) > 1e-8 && dot(vDpDvW, vDpDvW) > 1e-8) {
        vec3 t = normalize(vDpDuW - dot(vDpDuW, n) * n);
        vec3 b = normalize(vDpDvW - dot(vDpDvW, n) * n - dot(vDpDvW, t) * t);
        vec3 nT = texture(gNormalMap, vTex0).rgb * 2.0 - 1.0;
        n = normalize(nT.x * t + nT.y * b + nT.z * n);
    }

    vec3 toEye = normalize(gEyePosW - vPosW);
    vec3 lightVecW = -normalize(gLight.dirW);

    vec3 r = reflect(-lightVecW, n);
    float t = pow(max(dot(r, toEye), 0.0), gMtrl.specPower);
    float s = max(dot(lightVecW, n), 0.0);
    if (s <= 0.0) t = 0.0;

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
        // Palm fronds are thin sheets seen from both sides.
        CullMode = NONE;
        AlphaBlendEnable = FALSE;
    }
}

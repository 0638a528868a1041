// The water: two scrolled wave maps make one normal, which reflects the sky's cube map with a
// Fresnel weight and catches the sun's highlight.

struct DirLight { float4 ambient; float4 diffuse; float4 spec; float3 dirW; };
struct Mtrl { float4 ambient; float4 diffuse; float4 spec; float specPower; };

float4x4 gWorld;
float4x4 gWorldInv;
float4x4 gWVP;
float3 gEyePosW;
DirLight gLight;
Mtrl gMtrl;
float2 gWaveMapOffset0;
float2 gWaveMapOffset1;

// Mipmapped so that the waves neither shimmer nor show their tiling far away. One bilinear tap
// a map, from its nearest level: towards the horizon the waves blur into a calm, mirror-like
// sheet, as distant water looks. Taps spread along the pixel's footprint kept them sharper there
// at three times the water's shading cost on a software rasteriser; blending two levels (a
// trilinear tap) cost 8 % of the frame's processor time and changed nothing the eye can tell.
texture gWaveMap0 { MinFilter = LINEAR; MagFilter = LINEAR; MipFilter = POINT;
                    AddressU = WRAP; AddressV = WRAP; };
texture gWaveMap1 { MinFilter = LINEAR; MagFilter = LINEAR; MipFilter = POINT;
                    AddressU = WRAP; AddressV = WRAP; };
textureCUBE gEnvMap { MinFilter = LINEAR; MagFilter = LINEAR; MipFilter = POINT;
                      AddressU = CLAMP; AddressV = CLAMP; AddressW = CLAMP; };

vertexshader WaterVS(float3 aPosL : POSITION0, float2 aTex0 : TEXCOORD0)
%{
out vec3 vToEyeW;
out vec4 vTex01;  // both wave maps' coordinates in one interpolated vector
void main()
{
    gl_Position = vec4(aPosL, 1.0) * gWVP;
    vToEyeW = gEyePosW - (vec4(aPosL, 1.0) * gWorld).xyz;
    vTex01 = vec4(aTex0 + gWaveMapOffset0, aTex0 + gWaveMapOffset1);
}
%}

pixelshader WaterPS
%{
in vec3 vToEyeW;
in vec4 vTex01;
out vec4 fragColor;

vec3 unpackNormal(vec3 c) { return c * 2.0 - 1.0; }

void main()
{
    // The maps are tangent space with z out of the surface; the surface lies in the xz plane.
    vec3 n0 = unpackNormal(texture(gWaveMap0, vTex01.xy).rgb);
    vec3 n1 = unpackNormal(texture(gWaveMap1, vTex01.zw).rgb);
    // Gentle waves: steep normals would reflect the land below the horizon as green speckles.
    vec2 slope = (n0.xy + n1.xy) * 0.6;
    vec3 normalW = normalize(vec3(slope.x, n0.z + n1.z, -slope.y));

    float distance = length(vToEyeW);
    vec3 toEye = vToEyeW / distance;
    vec3 lightVecW = -gLight.dirW;  // a unit vector

    vec3 reflected = reflect(-toEye, normalW);
    reflected.y = max(reflected.y, 0.02);
    // The reflection from a level of the cube map chosen by distance, not by the derivatives of
    // the reflected direction: the waves scatter it over far more than a texel, one level (the
    // third) up to about 22 units away, coarser beyond, where the finer waves blur together. One
    // level, the coarser of the two that distance falls between.
    vec3 envColor = textureLod(gEnvMap, reflected, ceil(clamp(log2(distance) - 2.5, 2.0, 6.0))).rgb;

    float cosView = clamp(dot(normalW, toEye), 0.0, 1.0);
    float grazing = 1.0 - cosView;
    float grazing2 = grazing * grazing;
    float fresnel = 0.12 + 0.88 * grazing2 * grazing2 * grazing;

    float diffuseFactor = max(dot(lightVecW, normalW), 0.0);
    vec3 body = (gMtrl.ambient.rgb * gLight.ambient.rgb * 0.6 +
                 diffuseFactor * gMtrl.diffuse.rgb * gLight.diffuse.rgb * 0.5);

    vec3 h = normalize(lightVecW + toEye);
    float specFactor = pow(max(dot(normalW, h), 0.0), gMtrl.specPower * 4.0);
    vec3 spec = specFactor * gMtrl.spec.rgb * gLight.spec.rgb * 1.6;

    vec3 colour = mix(body, envColor, fresnel) + spec;
    fragColor = vec4(colour, gMtrl.diffuse.a);
}
%}

technique WaterTech
{
    pass P0
    {
        VertexShader = WaterVS;
        PixelShader = WaterPS;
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

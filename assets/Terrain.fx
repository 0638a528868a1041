// The terrain: three ground textures blended by the blend map, lit by the sun.

float4x4 gViewProj;
float3 gDirToSunW;

texture gTex0 { MinFilter = ANISOTROPIC; MagFilter = LINEAR; MipFilter = LINEAR; MaxAnisotropy = 8;
                AddressU = WRAP; AddressV = WRAP; };
texture gTex1 { MinFilter = ANISOTROPIC; MagFilter = LINEAR; MipFilter = LINEAR; MaxAnisotropy = 8;
                AddressU = WRAP; AddressV = WRAP; };
texture gTex2 { MinFilter = ANISOTROPIC; MagFilter = LINEAR; MipFilter = LINEAR; MaxAnisotropy = 8;
                AddressU = WRAP; AddressV = WRAP; };
texture gBlendMap { MinFilter = LINEAR; MagFilter = LINEAR; MipFilter = LINEAR;
                    AddressU = CLAMP; AddressV = CLAMP; };

vertexshader TerrainVS(float3 aPosW : POSITION0, float3 aNormalW : NORMAL0, float2 aTex0 : TEXCOORD0)
%{
out vec2 vTiledTex;
out vec2 vNonTiledTex;
out float vShade;
void main()
{
    gl_Position = vec4(aPosW, 1.0) * gViewProj;
    // One texture-coordinate unit spans the whole terrain: the ground textures repeat across it,
    // the blend map covers it once.
    vTiledTex = aTex0 * 24.0;
    vNonTiledTex = aTex0;
    vShade = clamp(max(dot(normalize(aNormalW), normalize(gDirToSunW)), 0.0) + 0.3, 0.0, 1.0);
}
%}

pixelshader TerrainPS
%{
in vec2 vTiledTex;
in vec2 vNonTiledTex;
in float vShade;
out vec4 fragColor;
void main()
{
    vec3 c0 = texture(gTex0, vTiledTex).rgb;
    vec3 c1 = texture(gTex1, vTiledTex).rgb;
    vec3 c2 = texture(gTex2, vTiledTex).rgb;
    vec3 B = texture(gBlendMap, vNonTiledTex).rgb;

    float totalInverse = 1.0 / max(B.r + B.g + B.b, 1e-4);
    vec3 colour = (c0 * B.r + c1 * B.g + c2 * B.b) * totalInverse;
    fragColor = vec4(colour * vShade, 1.0);
}
%}

technique TerrainTech
{
    pass P0
    {
        VertexShader = TerrainVS;
        PixelShader = TerrainPS;
        ZEnable = TRUE;
        ZFunc = LESSEQUAL;
        ZWriteEnable = TRUE;
        CullMode = CCW;
        AlphaBlendEnable = FALSE;
    }
}

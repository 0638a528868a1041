// Lit, textured surface.
struct DirLight { float4 ambient; float4 diffuse; float4 spec; float3 dirW; };
struct Mtrl { float4 ambient; float4 diffuse; float4 spec; float specPower; };

float4x4 gWVP;
float4x4 gWorldInv;
float3 gEyePosW;
DirLight gLight;
Mtrl gMtrl;
texture gTex { MinFilter = LINEAR; MagFilter = LINEAR; MipFilter = LINEAR;
               AddressU = WRAP; AddressV = WRAP; };

vertexshader LitVS(float3 aPosL : POSITION0, float3 aNormalL : NORMAL0, float2 aTex0 : TEXCOORD0)
%{
out vec3 vNormalW;
out vec2 vTex0;
void main()
{
    gl_Position = vec4(aPosL, 1.0) * gWVP;
    vNormalW = normalize((gWorldInv * vec4(aNormalL, 0.0)).xyz);  // inverse transpose
    vTex0 = aTex0;
}
%}

pixelshader LitPS
%{
in vec3 vNormalW;
in vec2 vTex0;
out vec4 fragColor;
void main()
{
    float s = max(dot(-gLight.dirW, normalize(vNormalW)), 0.0);
    vec3 colour = (gMtrl.ambient * gLight.ambient + s * gMtrl.diffuse * gLight.diffuse).rgb;
    fragColor = vec4(colour * texture(gTex, vTex0).rgb, gMtrl.diffuse.a);
}
%}

technique LitTech
{
    pass P0
    {
        VertexShader = LitVS;
        PixelShader = LitPS;
        ZEnable = TRUE;
        ZFunc = LESSEQUAL;
        CullMode = CCW;
        AlphaBlendEnable = FALSE;
    }
}

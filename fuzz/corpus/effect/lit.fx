// lit surface
struct DirLight { float4 ambient; float4 diffuse; float4 spec; float3 dirW; };
struct Mtrl { float4 ambient; float4 diffuse; float4 spec; float specPower; };
float4x4 gWVP;
DirLight gLight;
Mtrl gMtrl;
float2 gOffset = {0.25, -1e-1};
texture gTex { MinFilter = ANISOTROPIC; MaxAnisotropy = 8; AddressU = CLAMP; addressv = mirror; };
textureCUBE gEnvMap;
/* two
   lines */
vertexshader VS(float3 aPosL : POSITION0, float2 aTex : TEXCOORD3, float4 aColour : COLOR)
%{
out vec2 vTex;
void main() { gl_Position = vec4(aPosL, 1.0) * gWVP; vTex = aTex; }
%}
pixelshader PS %{ out vec4 c; void main() { c = gMtrl.diffuse; } %}
technique Tech
{
    pass P0
    {
        VertexShader = VS;
        PixelShader = PS;
        ZFunc = LESSEQUAL;
        cullmode = none;
        ColorWriteEnable = RED | ALPHA;
        StencilMask = 0xF0;
        DepthBias = 0.5;
    }
    pass { VertexShader = VS; PixelShader = PS; }
}

float4x4 gWVP;
textureCUBE gEnvMap { MinFilter = LINEAR; MagFilter = LINEAR; MipFilter = LINEAR; AddressU = WRAP; AddressV = WRAP; AddressW = WRAP; };
vertexshader SkyVS(float3 aPosL : POSITION0)
%{
out vec3 vDir;
void main() { gl_Position = (vec4(aPosL, 1.0) * gWVP).xyww; vDir = aPosL; }
%}
pixelshader SkyPS
%{
in vec3 vDir;
out vec4 fragColor;
void main() { fragColor = texture(gEnvMap, vDir); }
%}
technique SkyTech { pass P0 { VertexShader = SkyVS; PixelShader = SkyPS; ZFunc = ALWAYS; StencilEnable = TRUE; StencilFunc = ALWAYS; StencilPass = REPLACE; StencilRef = 1; ColorWriteEnable = 0xF; BlendOp = REVSUBTRACT; SrcBlend = SRCALPHA; DestBlend = INVSRCALPHA; AlphaRef = 0x80; SlopeScaleDepthBias = -1.5e-2f; } }

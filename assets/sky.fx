// The sky: the cube map looked up along each direction of the sphere around the eye.

float4x4 gWVP;
// The finest level only: at the window's size a face's texel is about a pixel, so the levels
// below were never chosen, and a lookup without levels needs no derivatives of the direction.
textureCUBE gEnvMap { MinFilter = LINEAR; MagFilter = LINEAR; MipFilter = NONE;
                      AddressU = CLAMP; AddressV = CLAMP; AddressW = CLAMP; };

vertexshader SkyVS(float3 aPosL : POSITION0)
%{
out vec3 vEnvTex;
void main()
{
    // z = w puts every sky pixel at the far value, whatever the sphere's radius.
    gl_Position = (vec4(aPosL, 1.0) * gWVP).xyww;
    vEnvTex = aPosL;
}
%}

pixelshader SkyPS
%{
in vec3 vEnvTex;
out vec4 fragColor;
void main()
{
    fragColor = texture(gEnvMap, vEnvTex);
}
%}

technique SkyTech
{
    pass P0
    {
        VertexShader = SkyVS;
        PixelShader = SkyPS;
        // Nothing clears the frame: the sky must win every pixel and leave depth at the far value.
        ZEnable = TRUE;
        ZFunc = ALWAYS;
        ZWriteEnable = TRUE;
        // The eye is inside the sphere, seeing its back faces.
        CullMode = NONE;
        AlphaBlendEnable = FALSE;
    }
}
